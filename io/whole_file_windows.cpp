// Windows: a document that arrives whole. A regular file, or a path where
// nothing is yet, gets a new file created exclusively beside it (CREATE_NEW,
// a name with a random part), moved onto the path once written and flushed
// (MoveFileEx with MOVEFILE_REPLACE_EXISTING: rename() there refuses an
// existing file). A named pipe, the console and NUL are written straight
// into, as output_target.h opens them; device names and folders are refused.
// Links are not followed: the path itself is replaced.
#include "whole_file.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "descriptor_output.h"
#include "output_target.h"
#include "windows_error_text.h"

namespace qlm {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + (path[slash] == ':' ? 1 : 0));
}

std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == ':' || folder.back() == '\\' || folder.back() == '/')
    return folder + name;
  return folder + "\\" + name;
}

}  // namespace

std::string end_of_links(const std::string& path, std::string&) { return path; }

std::unique_ptr<WholeFile> WholeFile::prepare(const std::string& path, std::string& error) {
  std::unique_ptr<WholeFile> file(new WholeFile);
  error.clear();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = std::strerror(EISDIR);
    return nullptr;
  }
  // Whatever is not a disk file (a named pipe, the console, NUL; device names
  // are refused there) is written straight into.
  const HANDLE probe = attributes == INVALID_FILE_ATTRIBUTES
                           ? INVALID_HANDLE_VALUE
                           : CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
  const bool disk_file = probe != INVALID_HANDLE_VALUE && GetFileType(probe) == FILE_TYPE_DISK;
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  if (!disk_file) {
    OutputTarget straight = open_output_target(path, error);
    if (straight.fd < 0) return nullptr;
    if (straight.kind != OutputKind::kRegularFile) {
      file->fd_ = straight.fd;
      return file;
    }
    // Nothing was there, and open_output_target made an empty file: taken
    // away again, so that a dump that fails leaves nothing behind.
    _close(straight.fd);
    DeleteFileA(path.c_str());
  }

  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string part =
        joined(folder_of(path), "." + name_in_folder(path) + ".qlm6610-" + std::to_string(entropy() % 1000000));
    const HANDLE handle = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      error = windows_error_text(GetLastError());
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileA(part.c_str());
      error = std::strerror(errno);
      return nullptr;
    }
    file->fd_ = fd;
    file->part_ = part;
    file->target_ = path;
    return file;
  }
  error = "no free name for the file beside it";
  return nullptr;
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) _close(fd_);
  if (!part_.empty()) DeleteFileA(part_.c_str());
}

bool WholeFile::write(const std::string& text, std::string& error) {
  if (fd_ < 0) {
    error = "written already";
    return false;
  }
  bool good = true;
  for (std::size_t done = 0; good && done < text.size();) {
    const long long n = write_descriptor(fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      error = std::strerror(n < 0 ? errno : EIO);
      good = false;
    }
  }
  // On disk before it takes the old file's place: a crash leaves one or the other.
  if (good && !part_.empty() && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)))) {
    error = windows_error_text(GetLastError());
    good = false;
  }
  _close(fd_);
  fd_ = -1;
  if (!good || part_.empty()) return good;
  if (!MoveFileExA(part_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = windows_error_text(GetLastError());
    return false;
  }
  part_.clear();
  return true;
}

}  // namespace qlm
