/*
 * Models an adapter as an open flag and 128 byte registers. Opening by the exact adapter name
 * makes MiscCommand reach the registers; the SMBus calls and PostWriteStatus answer "no
 * acknowledge" whether it is open or not. Closing clears only the flag, so register values last
 * until the object is destroyed.
 */
#include "simulated_module.h"

namespace qlm {

namespace {
constexpr int16_t kNoAcknowledge = 1;
}

SimulatedModule::SimulatedModule(SimulatedModuleOptions options) : options_(options) {}

int16_t SimulatedModule::SMBusWriteWord(int16_t, int16_t, int16_t) { return kNoAcknowledge; }
int16_t SimulatedModule::SMBusReadWord(int16_t, int16_t&, int16_t) { return kNoAcknowledge; }
int16_t SimulatedModule::SMBusWriteBlock(int16_t, const std::vector<uint8_t>&, int16_t, int16_t) {
  return kNoAcknowledge;
}
int16_t SimulatedModule::SMBusReadBlock(int16_t, std::vector<uint8_t>&, int16_t&, int16_t) {
  return kNoAcknowledge;
}

int16_t SimulatedModule::OpenDeviceByName(const std::string& name) {
  if (name != kAdapterName) return kNoAcknowledge;
  open_ = true;
  return 0;
}

void SimulatedModule::CloseDevices() { open_ = false; }

void SimulatedModule::ListFreeDevices(int32_t, int32_t& count, std::string& names) {
  // Once open, the adapter no longer counts as free and drops out of the list.
  count = open_ ? 0 : 1;
  names = open_ ? "" : kAdapterName;
}

int16_t SimulatedModule::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  if (!open_) return kNoAcknowledge;
  if (code == kMiscEepromSupply) return 0;
  // The address arrives in 8-bit form with the read/write bit lowest, so chip address 1 answers to
  // 2 and 3. The range check keeps `reg` inside registers_.
  if ((address >> 1) != options_.chip_address || reg < 0 || reg >= 128) return kNoAcknowledge;
  if (code == kMiscByteRead) {
    data = registers_[reg];
    return 0;
  }
  if (code == kMiscByteWrite) {
    // Only the low byte is kept: 0x1FF is stored as 0xFF.
    registers_[reg] = static_cast<uint8_t>(data);
    return 0;
  }
  return kNoAcknowledge;
}

int16_t SimulatedModule::PostWriteStatus() { return kNoAcknowledge; }

std::unique_ptr<AdapterControl> make_simulated_module() {
  return std::make_unique<SimulatedModule>();
}

}  // namespace qlm
