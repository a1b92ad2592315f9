#pragma once
// The i2c-stub bus the VM's init prepared, as its environment describes it,
// and Debian's i2cget/i2cset as a second, independent client of that bus.
#include <cstdint>
#include <optional>
#include <string>

namespace qlm::vm {

struct StubBus {
  std::string node;     // /dev/i2c-N
  int number = -1;      // N
  int chip = 0;         // 7-bit address of the chip the byte tests use
  int low_chip = 0;     // the lowest address i2c-stub accepts (3)
  int absent = 0;       // an address with no chip
  int driver_chip = 0;  // a chip for the at24 driver to bind to
  int word_chip = 0x0B; // the SMBus target of the word and block operations
};

// From QLM_VM_BUS, QLM_VM_CHIP, QLM_VM_LOW_CHIP, QLM_VM_ABSENT, QLM_VM_DRIVER_CHIP.
const StubBus& stub_bus();

// Debian's tools: mode 'b' byte data, 'w' word data. Nothing on failure.
std::optional<int> i2cget(int chip, int reg, char mode = 'b');
bool i2cset(int chip, int reg, int value, char mode = 'b');

// Binds the kernel's at24 driver to `chip` (an EEPROM the kernel owns from
// then on) and unbinds it on destruction.
class BoundDriver {
 public:
  explicit BoundDriver(int chip);
  ~BoundDriver();
  bool bound() const;

 private:
  int chip_;
};

// SMBus transfers the kernel traced since the last clear_trace(): lines of the
// smbus_read/smbus_write events at `chip`, or every SMBus event when chip < 0.
void clear_trace();
int traced_transfers(int chip = -1);

}  // namespace qlm::vm
