/*
 * Opens the trace file and words its errors: a failed open goes back to the caller, later problems
 * to standard error.
 */
#include "panel_trace_file.h"

#include <iostream>

#include "command_line.h"

namespace qlm {

std::unique_ptr<OutputFile> open_panel_trace(const std::string& path, std::string& error) {
  std::string why;
  auto file = OutputFile::open(
      path, why, [](const std::string& problem) { std::cerr << kPanelProgram << ": " << problem << '\n'; },
      {.name = "trace"});
  // On success `error` is left as it was.
  if (!file) error = "cannot create trace file '" + path + "': " + why;
  return file;
}

}  // namespace qlm
