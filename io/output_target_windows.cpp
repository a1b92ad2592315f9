// Windows: where an output file may go, by the system's own kinds.
//
// Accepted: regular files (created, or truncated), named pipes
// (\\.\pipe\NAME) with a reader, the console (CON, CONOUT$) and the sink NUL.
// Refused before anything is opened: every other device name (COM1, LPT1,
// AUX, PRN, in any folder and with any extension, and \\.\ paths such as
// \\.\PhysicalDrive0: merely opening a serial line raises its control lines),
// and folders.
#include "output_target.h"
#include "windows_error_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace qlm {
namespace {

enum class Named { kFile, kSink, kConsole, kPipe, kDevice };

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// What the path names by its spelling alone: Windows treats a reserved
// device name as the device in every folder, with any extension.
Named named_kind(const std::string& path) {
  const std::string p = lower(path);
  if (p.rfind("\\\\.\\pipe\\", 0) == 0 || p.rfind("//./pipe/", 0) == 0) return Named::kPipe;
  if (p.rfind("\\\\.\\", 0) == 0 || p.rfind("//./", 0) == 0) {
    const std::string device = p.substr(4);
    if (device == "nul") return Named::kSink;
    if (device == "con" || device == "conout$") return Named::kConsole;
    return Named::kDevice;
  }
  const std::size_t slash = p.find_last_of("\\/:");
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "nul") return Named::kSink;
  if (base == "con" || base == "conout$") return Named::kConsole;
  if (base == "aux" || base == "prn" || base == "conin$") return Named::kDevice;
  if (base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) &&
      base[3] >= '0' && base[3] <= '9')
    return Named::kDevice;
  return Named::kFile;
}

OutputTarget refused(std::string& error, std::string why) {
  error = std::move(why);
  return {};
}

// The C runtime's descriptor over `handle`, which it then owns.
OutputTarget as_target(HANDLE handle, OutputKind kind, std::string& error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return refused(error, std::strerror(errno));
  }
  return {fd, kind, false};
}

}  // namespace

OutputTarget open_output_target(const std::string& path, std::string& error) {
  const Named named = named_kind(path);
  if (named == Named::kDevice) return refused(error, "it is a device, not a file, pipe or terminal");

  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (named == Named::kFile && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return refused(error, std::strerror(EISDIR));

  // Not inherited by child programs; shared so that a reader may follow the file.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD create = named == Named::kFile ? OPEN_ALWAYS : OPEN_EXISTING;
  const HANDLE handle =
      CreateFileA(named == Named::kConsole ? "CONOUT$" : path.c_str(), GENERIC_WRITE, share, nullptr,
                  create, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (named == Named::kPipe && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PIPE_BUSY))
      return refused(error, "no program is reading from this pipe");
    return refused(error, windows_error_text(code));
  }

  // What was opened decides, whatever the name said: a name that is a file's
  // may still reach a device through a link.
  const DWORD type = GetFileType(handle);
  DWORD console_mode = 0;
  if (named == Named::kSink && type == FILE_TYPE_CHAR) return as_target(handle, OutputKind::kSink, error);
  if (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &console_mode))
    return as_target(handle, OutputKind::kTerminal, error);
  if (type == FILE_TYPE_PIPE) return as_target(handle, OutputKind::kPipe, error);
  if (type == FILE_TYPE_DISK && named == Named::kFile) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      return refused(error, std::strerror(EISDIR));
    }
    // Emptied once opened, as a file opened for a new trace is on Linux.
    if (!SetEndOfFile(handle)) {
      const DWORD code = GetLastError();
      CloseHandle(handle);
      return refused(error, windows_error_text(code));
    }
    return as_target(handle, OutputKind::kRegularFile, error);
  }
  CloseHandle(handle);
  return refused(error, "it is a device, not a file, pipe or terminal");
}

}  // namespace qlm
