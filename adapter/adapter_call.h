#pragma once
// One call into an adapter control as a plain value: which operation, its
// arguments, and how it ended. The observing decorator hands these out; the
// trace formats them and the test recorders keep them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class AdapterOperation {
  kSMBusWriteWord,
  kSMBusReadWord,
  kSMBusWriteBlock,
  kSMBusReadBlock,
  kOpenDeviceByName,
  kCloseDevices,
  kListFreeDevices,
  kMiscCommand,
  kPostWriteStatus,
};

// "MiscCommand", "CloseDevices", ...: the operation's own name.
std::string_view operation_name(AdapterOperation operation);

struct AdapterCall {
  AdapterOperation operation = AdapterOperation::kMiscCommand;

  // The arguments the operation has, as the caller's variables hold them when
  // the record is made (before the call, or after it); the others stay 0 or empty.
  int32_t code = 0;      // MiscCommand
  int16_t address = 0;   // MiscCommand
  int16_t reg = 0;       // MiscCommand
  int16_t data = 0;      // MiscCommand
  int16_t command = 0;   // the four SMBus transfers
  int16_t word = 0;      // SMBusWriteWord, SMBusReadWord
  int16_t length = 0;    // SMBusWriteBlock, SMBusReadBlock
  int16_t target = 0;    // the four SMBus transfers
  std::vector<uint8_t> bytes;  // the block: the first `length` bytes the array holds
  std::string name;      // OpenDeviceByName
  int32_t mode = 0;      // ListFreeDevices
  int32_t count = 0;     // ListFreeDevices
  std::string names;     // ListFreeDevices

  // How it ended: the status it returned, or the message of the error it
  // raised. Neither when CloseDevices or ListFreeDevices returned (they have
  // no result), nor in a record made before the call.
  std::optional<int16_t> status;
  std::optional<std::string> error;

  bool raised() const { return error.has_value(); }
};

}  // namespace qlm
