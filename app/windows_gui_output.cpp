#include "windows_gui_output.h"

#include <windows.h>

#include <string>

#include "wide_text_windows.h"

namespace qlm {

namespace {

bool usable(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool write_to(HANDLE handle, std::string_view utf8) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 whatever its code page.
    const std::wstring wide = wide_text(utf8);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
  }
  std::size_t done = 0;
  while (done < utf8.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data() + done, static_cast<DWORD>(utf8.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

}  // namespace

void tell_user(GuiStream stream, std::string_view utf8, std::string_view title) {
  const DWORD which = stream == GuiStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  if (HANDLE handle = GetStdHandle(which); usable(handle) && write_to(handle, utf8)) return;
  // Started from a console (cmd.exe, PowerShell) without redirection: a
  // program of the GUI subsystem gets no handles to it, but may join it.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    const bool said = usable(console) && write_to(console, utf8);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    if (said) return;
  }
  MessageBoxW(nullptr, wide_text(utf8).c_str(), wide_text(title).c_str(),
              MB_OK | (stream == GuiStream::kError ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace qlm
