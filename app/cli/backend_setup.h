#pragma once
// The one place where the tool's options become a backend: --simulate, the
// HID bridges (--hid) or the i2c-dev buses (--bus), with the call trace
// around it.
#include "adapter_notice.h"
#include "backend_factory.h"
#include "global_options.h"
#include "text_output.h"

namespace qlm::tool {

BackendChoice tool_backend(const GlobalOptions& options, TextOutput* trace,
                           AdapterNoticeSink notices);

}  // namespace qlm::tool
