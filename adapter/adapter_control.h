#pragma once
// The adapter control: the nine operations a USB-to-I2C adapter offers the panel.
// Statuses are 16-bit signed, 0 meaning success. An error that a control raises
// instead of returning a status is an AdapterError.
#include <cstdint>
#include <string>
#include <vector>

namespace qlm {

// MiscCommand codes.
enum MiscCode : int32_t {
  kMiscEepromSupply = 0,  // address carries the setting, register 0, data 0
  kMiscByteWrite = 1,     // address = bus address value, register = register byte
  kMiscByteRead = 2,      // data (out) = the byte read, 0 to 255
};

// The SMBus target of the word and block operations (7-bit address 0x0B).
inline constexpr int16_t kSmbusTarget = 22;

// Size of the buffer handed to SMBusReadBlock: indices 0 to 128.
inline constexpr std::size_t kBlockBufferSize = 129;

class AdapterControl {
 public:
  virtual ~AdapterControl() = default;

  virtual int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) = 0;
  virtual int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) = 0;
  virtual int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes,
                                  int16_t length, int16_t target) = 0;
  // The control may replace `buffer` whole; on 0 elements 0..length-1 hold the block.
  virtual int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer,
                                 int16_t& length, int16_t target) = 0;
  virtual int16_t OpenDeviceByName(const std::string& name) = 0;
  virtual void CloseDevices() = 0;
  // names: the free adapters, comma-separated.
  virtual void ListFreeDevices(int32_t mode, int32_t& count, std::string& names) = 0;
  virtual int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) = 0;
  virtual int16_t PostWriteStatus() = 0;

  // Not one of the nine operations, and never traced: from HoldBus to the
  // matching ReleaseBus (the two nest) the bus is this program's alone, so
  // that a read cycle or a command's read-modify-write is one step for every
  // other program that shares the module. A backend whose bus no other
  // program can reach while it is open has nothing to do. Use BusHold
  // (bus_hold.h) rather than the pair.
  virtual void HoldBus() {}
  virtual void ReleaseBus() {}
};

}  // namespace qlm
