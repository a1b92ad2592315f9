#pragma once
// Makes the telemetry window from the loadable module (see
// telemetry_view_entry.h), loading it on first use: beside the program in
// the build tree, in the library folder of the installed program.
#include <QWidget>
#include <functional>
#include <string>

#include "log_session.h"
#include "telemetry_recorder.h"

namespace qlm {

// Makes the window, or returns null with the reason in `error`.
using TelemetryWindowMaker = std::function<QWidget*(TelemetryRecorder&, LogSession*, std::string& error)>;

// The maker that loads the module at `module_path`; empty: where the
// program's build or install put it.
TelemetryWindowMaker telemetry_view_module(std::string module_path = {});

}  // namespace qlm
