/*
 * Maps each adapter operation to a fixed name, which the call trace puts at the head of its line.
 * The views point at string literals, so they stay valid for the whole run.
 */
#include "adapter_call.h"

namespace qlm {

std::string_view operation_name(AdapterOperation operation) {
  switch (operation) {
    case AdapterOperation::kSMBusWriteWord: return "SMBusWriteWord";
    case AdapterOperation::kSMBusReadWord: return "SMBusReadWord";
    case AdapterOperation::kSMBusWriteBlock: return "SMBusWriteBlock";
    case AdapterOperation::kSMBusReadBlock: return "SMBusReadBlock";
    case AdapterOperation::kOpenDeviceByName: return "OpenDeviceByName";
    case AdapterOperation::kCloseDevices: return "CloseDevices";
    case AdapterOperation::kListFreeDevices: return "ListFreeDevices";
    case AdapterOperation::kMiscCommand: return "MiscCommand";
    case AdapterOperation::kPostWriteStatus: return "PostWriteStatus";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "?";
}

}  // namespace qlm
