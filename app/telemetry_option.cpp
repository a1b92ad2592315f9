/*
 * Registers the --telemetry flag, bound to the caller's CommandLine, which must therefore still
 * exist when parsing runs.
 */
#include "command_line.h"

namespace qlm {

void add_telemetry_option(CLI::App& app, CommandLine& line) {
  app.add_flag("--telemetry", line.telemetry,
               "open the telemetry window (charts and event timeline) at start;\n"
               "Ctrl+T or the panel's context menu opens it later");
}

}  // namespace qlm
