#pragma once
// The one entry point of the telemetry view's loadable module: the panel
// links no Qt Charts and loads the module (with the charts) when the
// telemetry window first opens, so that a panel whose window stays closed
// never maps the charts library.
#include <QWidget>

#include "log_session.h"
#include "telemetry_recorder.h"

// The module's symbol, looked up by name.
#define QLM_TELEMETRY_VIEW_ENTRY "qlm_make_telemetry_window"

extern "C" {
// A new telemetry window over `recorder` (and `log`, which may be null); no parent.
using QlmMakeTelemetryWindow = QWidget* (*)(qlm::TelemetryRecorder& recorder, qlm::LogSession* log);
}
