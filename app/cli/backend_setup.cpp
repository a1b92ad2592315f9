/*
 * Turns the parsed options into BackendOptions, adds the trace output and notice sink, and lets
 * choose_backend decide.
 */
#include "backend_setup.h"

namespace qlm::tool {

BackendChoice tool_backend(const GlobalOptions& options, TextOutput* trace,
                           AdapterNoticeSink notices) {
  BackendOptions backend = backend_options(options);
  backend.trace = trace;
  backend.notices = std::move(notices);
  return choose_backend(std::move(backend));
}

}  // namespace qlm::tool
