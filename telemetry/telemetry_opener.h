#pragma once
// How the telemetry window is opened from the panel: Ctrl+T, and a context
// menu on the panel's background (its frames and captions). The panel's
// controls keep their own behaviour: a right click on one of them opens no menu.
#include <functional>

#include "form1_window.h"

namespace qlm {

inline constexpr const char* kOpenTelemetryText = "Telemetry\u2026";

// Returns the object that holds the shortcut and the menu's connection, a
// child of the panel: deleting it takes both away again.
QObject* install_telemetry_opener(Form1Window& panel, std::function<void()> open);

}  // namespace qlm
