// The measurement log's file on Windows: the same rules as on Linux, with
// Windows' own calls. Each cycle goes out with WriteFile at once; a block the
// disk cannot take whole is cut off again (SetEndOfFile), so the file never
// ends in half a cycle.
#include <windows.h>

#include "log_file.h"
#include "windows_error_text.h"

namespace qlm {

namespace {

HANDLE handle_of(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// "NUL" or "nul:", Windows' sink.
bool is_null_device(const std::string& path) {
  if (path.size() != 3 && !(path.size() == 4 && path[3] == ':')) return false;
  return _strnicmp(path.c_str(), "NUL", 3) == 0;
}

}  // namespace

bool written_through(const std::string& path) {
  if (is_null_device(path)) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::unique_ptr<LogFile> LogFile::create(const std::string& path, std::string& error) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create log file '" + path + "': " + windows_error_text(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(reinterpret_cast<intptr_t>(file), path));
}

LogFile::~LogFile() { CloseHandle(handle_of(file_)); }

void LogFile::problem(const std::string& reason) {
  if (reported_) return;
  reported_ = true;
  if (on_problem_) on_problem_("cannot write log file '" + path_ + "': " + reason);
}

void LogFile::write(std::string_view lines) {
  const HANDLE file = handle_of(file_);
  LARGE_INTEGER start{};
  const bool seekable = SetFilePointerEx(file, LARGE_INTEGER{}, &start, FILE_CURRENT) != 0;
  std::size_t done = 0;
  while (done < lines.size()) {
    DWORD written = 0;
    if (!WriteFile(file, lines.data() + done, static_cast<DWORD>(lines.size() - done), &written, nullptr) ||
        written == 0) {
      const DWORD saved = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      if (done > 0 && seekable && SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) SetEndOfFile(file);
      problem(windows_error_text(saved));
      return;
    }
    done += written;
  }
}

}  // namespace qlm
