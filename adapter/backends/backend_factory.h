#pragma once
// Picks the backend that the adapter host's control is made from, and wraps it
// in the call trace when one is asked for. Every call into the control passes
// the one object made here.
#include "adapter_host.h"
#include "linux_i2c_adapter.h"
#include "text_output.h"

namespace qlm {

enum class Backend { kLinuxI2c, kSimulated };

struct BackendOptions {
  Backend backend = Backend::kLinuxI2c;
  LinuxI2cSettings linux_i2c;
  TextOutput* trace = nullptr;  // not owned; outlives the host
};

AdapterFactory make_adapter_factory(const BackendOptions& options);

}  // namespace qlm
