/*
 * Changes registers over the adapter in passes over one list of updates: read the old bytes, write
 * the wanted ones, read the result. Keeping read_before apart from the writes lets a caller work
 * out each wanted byte from the one just read. A pass stops at its first failed transfer and
 * describes it in the error text.
 */
#include "register_update.h"

#include "chip.h"
#include "field_text.h"
#include "register_write.h"

namespace qlm::tool {

namespace {

// Returns the adapter's status, 0 for success, and sets value only then. The mask keeps the low
// byte, so data of -1 gives 255.
int16_t read_byte(AdapterControl& link, int16_t bus_address, int16_t register_byte, int& value) {
  int16_t data = 0;
  const int16_t status = link.MiscCommand(kMiscByteRead, bus_address, register_byte, data);
  if (status == 0) value = data & 0xFF;
  return status;
}

// The bus address is twice the I2C address: 6 is reported as 3.
std::string failed(const char* what, int16_t bus_address, int16_t register_byte, int16_t status) {
  return std::string("cannot ") + what + " " + register_label(register_byte) + " at I2C address " +
         std::to_string(bus_address / 2) + ": status " + std::to_string(status);
}

}  // namespace

int kept_bits(int register_number, int value) {
  // If the writable bits are 0x8C and 0x80 clears itself, a held 0xFF keeps 0x0C.
  return writable_bits(register_number, value) & ~self_clearing_mask(register_number);
}

bool read_before(AdapterControl& link, int16_t bus_address, std::vector<RegisterUpdate>& updates,
                 std::string& error) {
  for (RegisterUpdate& u : updates)
    if (const int16_t status = read_byte(link, bus_address, u.register_byte, u.before); status != 0) {
      error = failed("read", bus_address, u.register_byte, status);
      return false;
    }
  return true;
}

bool write_all(AdapterControl& link, int16_t bus_address, const std::vector<RegisterUpdate>& updates,
               std::string& error) {
  for (const RegisterUpdate& u : updates) {
    int16_t data = static_cast<int16_t>(u.wanted);
    if (const int16_t status = write_register_byte(link, bus_address, u.register_byte, data);
        status != 0) {
      error = failed("write", bus_address, u.register_byte, status);
      return false;
    }
  }
  return true;
}

bool read_back(AdapterControl& link, int16_t bus_address, std::vector<RegisterUpdate>& updates,
               std::string& error) {
  for (RegisterUpdate& u : updates)
    if (const int16_t status = read_byte(link, bus_address, u.register_byte, u.after); status != 0) {
      error = failed("read back", bus_address, u.register_byte, status);
      return false;
    }
  return true;
}

bool write_and_read_back(AdapterControl& link, int16_t bus_address,
                         std::vector<RegisterUpdate>& updates, std::string& error) {
  // A failed write skips the read-back, so each update's after keeps the value it had.
  return write_all(link, bus_address, updates, error) &&
         read_back(link, bus_address, updates, error);
}

}  // namespace qlm::tool
