#pragma once
// How `serve` runs once its options are good. Only the exporter needs HTTP,
// so the tool `qlm6610` links none: its `serve` hands the whole command line
// over to the serve program `qlm6610-serve` (the same commands, with the
// exporter's HTTP side linked in), which serves. Each program links one of
// the two definitions: serve_handover.cpp or serve_here.cpp.
#include "serve.h"
#include "tool_session.h"

namespace qlm::tool {

// The exit status, errors said through the session. The handover returns
// only when the serve program cannot be started.
int run_serve_command(ServeOptions& options, ToolSession& session);

}  // namespace qlm::tool
