// Windows: the wait is on the console control event. Whether a pipe's reader
// has gone is asked in slices, with a write of no bytes, which a pipe without
// a reader refuses (ERROR_NO_DATA, ERROR_BROKEN_PIPE).
#include "termination_wait.h"

#include <io.h>

#include <algorithm>

#include "termination_events_windows.h"

namespace qlm {

namespace {

// How long a gone reader may go unnoticed, in ms.
constexpr long long kReaderCheckMs = 200;

bool reader_gone(HANDLE output) {
  DWORD written = 0;
  if (WriteFile(output, "", 0, &written, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

WaitEnd wait_for_termination(int, int output_fd, std::chrono::steady_clock::time_point until) {
  const HANDLE output = reinterpret_cast<HANDLE>(_get_osfhandle(output_fd));
  const bool pipe = output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_PIPE;
  const HANDLE signal = termination_event();
  for (;;) {
    if (pipe && reader_gone(output)) return WaitEnd::kReaderGone;
    const long long left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return WaitEnd::kTime;
    const DWORD slice = static_cast<DWORD>(pipe ? std::min(left, kReaderCheckMs) : left);
    if (signal ? WaitForSingleObject(signal, slice) == WAIT_OBJECT_0 : (Sleep(slice), false))
      return WaitEnd::kSignal;
  }
}

}  // namespace qlm
