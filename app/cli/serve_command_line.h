#pragma once
// The serve command's own options on a CLI11 command: --listen, --module
// (repeatable), --interval. The tool's global options (--simulate, --bus,
// --address, --trace) fill the rest of ServeOptions.
#include <CLI/CLI.hpp>

#include "serve.h"

namespace qlm {

void add_serve_options(CLI::App& command, ServeOptions& options);

}  // namespace qlm
