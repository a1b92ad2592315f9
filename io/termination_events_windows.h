#pragma once
// Windows: the console's control events (Ctrl+C, Ctrl+Break, the console
// window closed, log-off, shut-down) in place of the termination signals.
#include <windows.h>

namespace qlm {

// Set by the console control handler once watch_termination_signals() has
// installed it; null before.
HANDLE termination_event();

}  // namespace qlm
