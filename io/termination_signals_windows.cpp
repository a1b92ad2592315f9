// Windows has no termination signals: the console's control events stand in
// for them. Ctrl+C and Ctrl+Break end the program as SIGINT does; closing the
// console window, logging off and shutting down as SIGHUP and SIGTERM do. The
// returned "descriptor" is only a token: the waits look at the event.
#include "termination_signals.h"

#include <atomic>
#include <csignal>

#include "termination_events_windows.h"

namespace qlm {
namespace {

std::atomic<HANDLE> event{nullptr};

BOOL WINAPI on_console_event(DWORD kind) {
  const HANDLE e = event.load();
  if (!e) return FALSE;
  SetEvent(e);
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning would end the process at once. Held here, the program
      // finishes its cycle and exits by itself; Windows ends it after a few
      // seconds whatever happens.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HANDLE termination_event() { return event.load(); }

// Windows has no SIGPIPE: a write to a pipe without a reader fails by itself.
void ignore_broken_pipe() {}

// Nor a file size limit.
void ignore_file_size_limit() {}

int watch_termination_signals(std::string& error) {
  if (!event.load()) {
    const HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!e) {
      error = "cannot create an event (error " + std::to_string(GetLastError()) + ")";
      return -1;
    }
    event.store(e);
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
      error = "cannot watch the console's control events (error " + std::to_string(GetLastError()) + ")";
      event.store(nullptr);
      CloseHandle(e);
      return -1;
    }
  }
  return 0;
}

void take_termination_signals(int) {
  if (const HANDLE e = event.load()) ResetEvent(e);
}

int pending_termination_signal() {
  const HANDLE e = event.load();
  return e && WaitForSingleObject(e, 0) == WAIT_OBJECT_0 ? SIGINT : 0;
}

// What Windows gives a console program ended by Ctrl+C: STATUS_CONTROL_C_EXIT.
void end_as_by_signal(int) { ExitProcess(0xC000013A); }

void stop_watching_termination_signals() {
  if (!event.load()) return;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  if (const int signal = pending_termination_signal()) end_as_by_signal(signal);
}

}  // namespace qlm
