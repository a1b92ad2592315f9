/*
 * Gives each test a fresh directory and deletes it when the object goes out of scope, so files
 * inside should be closed by then.
 */
#pragma once
// A private folder in the user's temporary folder, removed with its contents.
#include <windows.h>

#include <filesystem>
#include <string>

namespace qlm {

class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH + 1];
    GetTempPathA(sizeof base, base);
    // CreateDirectoryA fails on an existing name, so a taken number moves on to the next.
    for (unsigned n = GetTickCount();; ++n) {
      root_ = std::filesystem::path(base) /
              ("qlm6610-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      if (CreateDirectoryA(root_.string().c_str(), nullptr)) break;
    }
  }
  ~TempFolder() {
    // The error_code overload reports failures without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace qlm
