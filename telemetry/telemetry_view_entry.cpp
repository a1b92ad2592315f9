/*
 * Builds a parentless TelemetryWindow behind an unmangled, exported symbol that the loader can
 * resolve by name.
 */
#include "telemetry_view_entry.h"

#include "telemetry_window.h"

extern "C" __attribute__((visibility("default"))) QWidget* qlm_make_telemetry_window(qlm::TelemetryRecorder& recorder,
                                                                                     qlm::LogSession* log) {
  return new qlm::TelemetryWindow(recorder, log);
}
