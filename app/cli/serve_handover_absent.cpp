// `serve` where there is no serve program: the Windows build, as Debian has
// no HTTP library built for Windows. The options are checked as everywhere,
// and then the answer is one line.
#include "serve_runner.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {
ServeRunner chosen_runner = &hand_serve_over;
}  // namespace

void set_serve_runner(ServeRunner runner) { chosen_runner = runner; }

int run_serve_command(ServeOptions& options, ToolSession& session) {
  return chosen_runner(options, session);
}

int hand_serve_over(ServeOptions&, ToolSession& session) {
  return session.fail(kExitUsage, "serve is not available on this system: this build has no HTTP server");
}

}  // namespace qlm::tool
