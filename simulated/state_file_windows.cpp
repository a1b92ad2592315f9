// The shared simulated module's files on Windows: a LockFileEx lock on the
// lock file (held per open handle, so two modules of one program take turns
// too), the state replaced by MoveFileEx of a file written beside it. The
// folder is the user's own: %XDG_RUNTIME_DIR%\qlm6610 when that is set (as on
// Linux, so that a test can give each run a module of its own), else qlm6610
// in the user's temporary folder, which Windows keeps private to the user.
//
// No FlushFileBuffers: a program that dies leaves what it wrote to the
// system, which is all a kill asks; a state found damaged after a crash
// starts from reset, said.
#include <windows.h>

#include <cstdlib>

#include "state_file.h"
#include "windows_error_text.h"

namespace qlm::simulated {

namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool make_directory(const std::filesystem::path& dir, std::string& error) {
  if (CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return true;
    error = dir.string() + " is not a folder; remove it or set XDG_RUNTIME_DIR";
    return false;
  }
  error = "cannot make " + dir.string() + ": " + windows_error_text(GetLastError());
  return false;
}

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool close() {
    const bool closed = CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    return closed;
  }
};

}  // namespace

bool private_directory(const std::filesystem::path& dir, std::string& error) {
  return make_directory(dir, error);
}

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
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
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
  std::filesystem::path lock_path = path;
  lock_path += ".lock";
  const HANDLE handle = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open " + lock_path.string() + ": " + windows_error_text(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<StateFile>(new StateFile(reinterpret_cast<std::intptr_t>(handle), path));
}

StateFile::~StateFile() { CloseHandle(handle_of(lock_handle_)); }

// A file's identity (volume and index) is had on Windows only by opening
// it, most of what a read of a state costs: every step reads the file.
void StateFile::forget_seen() const {}

bool StateFile::unchanged() const { return false; }

std::filesystem::path StateFile::temporary_path() const {
  std::filesystem::path temporary = path_;
  temporary += ".new";
  return temporary;
}

StateFile::Lock::Lock(const StateFile& file) : file_(file) {
  OVERLAPPED whole{};
  LockFileEx(handle_of(file_.lock_handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

StateFile::Lock::~Lock() {
  OVERLAPPED whole{};
  UnlockFileEx(handle_of(file_.lock_handle_), 0, MAXDWORD, MAXDWORD, &whole);
}

StateText StateFile::read(std::size_t limit) const {
  StateText result;
  // Shared for delete too: the file may be renamed over while open (by a
  // program that did not wait for the lock).
  const Handle file{CreateFileW(path_.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return result;
    result.kind = StateText::Kind::kUnreadable;
    result.error = windows_error_text(code);
    return result;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.h, &size)) {
    result.kind = StateText::Kind::kUnreadable;
    result.error = windows_error_text(GetLastError());
    return result;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    result.kind = StateText::Kind::kTooLarge;
    result.error = std::to_string(size.QuadPart) + " bytes, more than a state's " +
                   std::to_string(limit);
    return result;
  }
  // One byte more than the size shows a file that is no longer.
  result.text.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t done = 0;
  while (done < result.text.size()) {
    DWORD n = 0;
    if (!ReadFile(file.h, result.text.data() + done, static_cast<DWORD>(result.text.size() - done),
                  &n, nullptr)) {
      result.kind = StateText::Kind::kUnreadable;
      result.error = windows_error_text(GetLastError());
      result.text.clear();
      return result;
    }
    if (n == 0) break;
    done += n;
  }
  if (done > limit) {
    result.kind = StateText::Kind::kTooLarge;
    result.error = "more than a state's " + std::to_string(limit) + " bytes";
    result.text.clear();
    return result;
  }
  result.text.resize(done);
  result.kind = StateText::Kind::kText;
  return result;
}

bool StateFile::replace(std::string_view text, std::string& error) const {
  const std::filesystem::path temporary = temporary_path();
  Handle file{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) {
    error = "cannot make " + temporary.string() + ": " + windows_error_text(GetLastError());
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!WriteFile(file.h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
        n == 0) {
      error = "cannot write " + temporary.string() + ": " + windows_error_text(GetLastError());
      file.close();
      DeleteFileW(temporary.c_str());
      return false;
    }
    done += n;
  }
  if (!file.close()) {
    error = "cannot write " + temporary.string() + ": " + windows_error_text(GetLastError());
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = "cannot replace " + path_.string() + ": " + windows_error_text(GetLastError());
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace qlm::simulated
