/*
 * Provides an adapter that lists no devices and answers each call that has a status with 1, so
 * callers see a machine with nothing attached. The bus check agrees with it: a named bus is
 * reported as unmatched, and only an empty name passes.
 */
#include "linux_i2c_adapter.h"

namespace qlm {

namespace {

// Until the i2c-dev transport exists: an honest backend that finds no adapter.
class NoAdapter final : public AdapterControl {
 public:
  int16_t SMBusWriteWord(int16_t, int16_t, int16_t) override { return 1; }
  int16_t SMBusReadWord(int16_t, int16_t&, int16_t) override { return 1; }
  int16_t SMBusWriteBlock(int16_t, const std::vector<uint8_t>&, int16_t, int16_t) override { return 1; }
  int16_t SMBusReadBlock(int16_t, std::vector<uint8_t>&, int16_t&, int16_t) override { return 1; }
  int16_t OpenDeviceByName(const std::string&) override { return 1; }
  void CloseDevices() override {}
  // Both outputs are overwritten, so values left from an earlier listing do not survive.
  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 0;
    names.clear();
  }
  int16_t MiscCommand(int32_t, int16_t, int16_t, int16_t&) override { return 1; }
  int16_t PostWriteStatus() override { return 1; }
};

}  // namespace

// With no bus named, `error` is left as it was; `settings` is not changed in either case.
bool resolve_bus(LinuxI2cSettings& settings, std::string& error) {
  if (settings.bus.empty()) return true;
  error = "no I2C bus matches \"" + settings.bus + "\"";
  return false;
}

std::unique_ptr<AdapterControl> make_linux_i2c_adapter(const LinuxI2cSettings&) {
  return std::make_unique<NoAdapter>();
}

}  // namespace qlm
