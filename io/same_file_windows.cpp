// Windows: stat() gives every file of a drive the inode 0, so the file is
// known by its volume's serial number and its index on the volume.
#include "same_file.h"

#include <windows.h>

namespace qlm {

namespace {

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

bool file_id(const std::string& path, FileId& id) {
  // No access asked, every sharing allowed: looking never stands in the way
  // of a program that has the file open. Backup semantics open folders too.
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (known) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return known;
}

}  // namespace

bool same_existing_file(const std::string& a, const std::string& b) {
  FileId ia, ib;
  return file_id(a, ia) && file_id(b, ib) && ia == ib;
}

}  // namespace qlm
