#pragma once
// The panel's --trace FILE, opened the same way by its program on every
// system: once the backend is chosen, so that a bad command line leaves no
// file behind.
#include <memory>
#include <string>

#include "output_file.h"

namespace qlm {

// The trace file at `path`, or null with `error` saying why it cannot be
// made ("cannot create trace file 'PATH': why"). A problem while writing it
// later is said on standard error, once.
std::unique_ptr<OutputFile> open_panel_trace(const std::string& path, std::string& error);

}  // namespace qlm
