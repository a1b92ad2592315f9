#pragma once
// Records every call into a control the test keeps, as it returns (or raises),
// so a driver can check exactly what a handler sent. The host owns the
// recorder; the test keeps the control behind it and the log.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace qlm::reliability {

struct RecordedCall {
  std::string op;
  int32_t code = 0;      // MiscCommand code; SMBus command; ListFreeDevices mode
  int16_t address = 0;   // MiscCommand address; SMBus target
  int16_t reg = 0;
  int16_t data_in = 0;   // data (word, block length) as handed in
  int16_t data_out = 0;  // the same after the call, as the caller's variable holds it
  int16_t status = 0;
  bool raised = false;
};

// `before_call`, if set, runs before each call is passed on, with the number
// of calls logged so far: lets a test pull the adapter in the middle of a handler.
std::unique_ptr<AdapterControl> make_recording_adapter(
    AdapterControl& target, std::vector<RecordedCall>& log,
    std::function<void(std::size_t)> before_call = {});

}  // namespace qlm::reliability
