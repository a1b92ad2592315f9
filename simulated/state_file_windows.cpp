// The shared simulated module's file on Windows: a LockFileEx lock on the
// whole state file (held per open handle, so two modules of one program take
// turns too), the content rewritten in place under the lock. The folder is
// the user's own: %XDG_RUNTIME_DIR%\qlm6610 when that is set (as on Linux,
// so that a test can give each run a module of its own), else qlm6610 in the
// user's temporary folder, which Windows keeps private to the user.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "state_file.h"
#include "windows_error_text.h"

namespace qlm::simulated {

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool make_directory(const std::filesystem::path& dir, std::string& error) {
  if (CreateDirectoryA(dir.string().c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesA(dir.string().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return true;
    error = dir.string() + " is not a folder; remove it or set XDG_RUNTIME_DIR";
    return false;
  }
  error = "cannot make " + dir.string() + ": " + windows_error_text(GetLastError());
  return false;
}

}  // namespace

std::string_view state_directory_description() {
  return "%XDG_RUNTIME_DIR%\\qlm6610, or qlm6610 in the user's temporary folder when XDG_RUNTIME_DIR "
         "is not set";
}

std::optional<std::filesystem::path> state_directory(std::string& error) {
  std::filesystem::path dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0]) {
    if (!make_directory(runtime, error)) return std::nullopt;
    dir = std::filesystem::path(runtime) / "qlm6610";
  } else {
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH) {
      error = "no temporary folder: " + windows_error_text(GetLastError());
      return std::nullopt;
    }
    dir = std::filesystem::path(temp) / "qlm6610";
  }
  if (!make_directory(dir, error)) return std::nullopt;
  return dir;
}

std::unique_ptr<StateFile> StateFile::open(const std::filesystem::path& path, std::string& error) {
  const HANDLE handle =
      CreateFileA(path.string().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open " + path.string() + ": " + windows_error_text(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    error = "cannot open " + path.string();
    return nullptr;
  }
  return std::unique_ptr<StateFile>(new StateFile(fd, path));
}

StateFile::~StateFile() { _close(fd_); }

StateFile::Lock::Lock(int fd) : fd_(fd) {
  OVERLAPPED whole{};
  LockFileEx(handle_of(fd_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

StateFile::Lock::~Lock() {
  OVERLAPPED whole{};
  UnlockFileEx(handle_of(fd_), 0, MAXDWORD, MAXDWORD, &whole);
}

std::string StateFile::read() const {
  std::string text;
  char buffer[4096];
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(text.size());
    DWORD n = 0;
    if (!ReadFile(handle_of(fd_), buffer, sizeof buffer, &n, &at) || n == 0) break;
    text.append(buffer, n);
  }
  return text;
}

bool StateFile::replace(std::string_view text) const {
  const HANDLE handle = handle_of(fd_);
  std::size_t done = 0;
  while (done < text.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    DWORD n = 0;
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n, &at) || n == 0)
      return false;
    done += n;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(text.size());
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

}  // namespace qlm::simulated
