// The Windows panel has no telemetry window, so no option opens it.
#include "command_line.h"

namespace qlm {

void add_telemetry_option(CLI::App&, CommandLine&) {}

}  // namespace qlm
