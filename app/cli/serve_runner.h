#pragma once
// How `serve` runs once its options are good. Only the exporter needs HTTP,
// so the tool `qlm6610` links none: its `serve` hands the whole command line
// over to the serve program `qlm6610-serve` (the same commands, with the
// exporter's HTTP side linked in), which serves in its own process.
#include "serve.h"
#include "tool_session.h"

namespace qlm::tool {

// The exit status, errors said through the session.
using ServeRunner = int (*)(ServeOptions& options, ToolSession& session);

// Every program that links the tool's commands: the serve program takes
// over this process with the same command line; returns only when it cannot
// be started.
int hand_serve_over(ServeOptions& options, ToolSession& session);
// The serve program only (serve_here.cpp): the exporter runs here.
int serve_here(ServeOptions& options, ToolSession& session);

// The serve program's main() chooses serve_here before any command runs;
// hand_serve_over otherwise.
void set_serve_runner(ServeRunner runner);
int run_serve_command(ServeOptions& options, ToolSession& session);

}  // namespace qlm::tool
