// `serve` in the serve program: the exporter runs in this process.
#include "serve_runner.h"
#include "tool_exit.h"

namespace qlm::tool {

int serve_here(ServeOptions& options, ToolSession& session) {
  int status = kExitOk;
  options.trace = session.open_trace(status);
  if (status != kExitOk) return status;
  return run_serve(options, session.err(), std::string(kProgram) + " serve: ");
}

}  // namespace qlm::tool
