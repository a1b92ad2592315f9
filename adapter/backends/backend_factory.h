#pragma once
// Chooses the backend that the adapter host's control is made from, checks the
// options that backend takes (--bus), and wraps the control in the call trace
// when one is asked for. Every call into the control passes the one object
// made here.
#include <string>

#include "adapter_host.h"
#include "adapter_notice.h"
#include "hid_adapter.h"
#include "linux_i2c_adapter.h"
#include "text_output.h"

namespace qlm {

enum class Backend { kLinuxI2c, kSimulated, kHid };

struct BackendOptions {
  Backend backend = Backend::kLinuxI2c;
  LinuxI2cSettings linux_i2c;   // its bus is --bus as given; its notices are set from `notices`
  HidSettings hid;              // its bridge is --bus as given; notices as for linux_i2c
  TextOutput* trace = nullptr;  // not owned; outlives the host
  AdapterNoticeSink notices;    // what the backend has to tell the user; may be empty
};

struct BackendChoice {
  AdapterFactory factory;  // empty when the options cannot be used
  std::string error;       // then one line that says why (a --bus naming no bus, or several)
};

BackendChoice choose_backend(BackendOptions options);

}  // namespace qlm
