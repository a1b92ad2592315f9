#pragma once
// The file that holds a shared simulated module between transfers, and the
// folder it lives in. The system's part (folders, permissions, the file lock)
// lives in one file per system, chosen by CMake: state_file_posix.cpp and
// state_file_windows.cpp.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qlm::simulated {

// Where this login's simulated modules keep their state: $XDG_RUNTIME_DIR/qlm6610,
// or without XDG_RUNTIME_DIR the private folder qlm6610-UID in $TMPDIR (or
// /tmp). Made (mode 0700) when missing. Nothing when it cannot be used: `error` says why, in one line.
std::optional<std::filesystem::path> state_directory(std::string& error);

// What state_directory chooses, in words for help texts.
std::string_view state_directory_description();

class StateFile {
 public:
  // Opens or creates (mode 0600) `path`; nothing, with `error` set, on failure.
  static std::unique_ptr<StateFile> open(const std::filesystem::path& path, std::string& error);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Held for one transfer: every program's transfers on the same file take
  // turns, so no program sees a register another has half written.
  class Lock {
   public:
    explicit Lock(int fd);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    int fd_;
  };
  Lock lock() const { return Lock(fd_); }

  // The whole file; call with the lock held.
  std::string read() const;
  // The file's content becomes `text`; call with the lock held. False when
  // the write failed (a full disk); a state left half written is found
  // damaged by the next transfer, which starts the module from reset.
  bool replace(std::string_view text) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  StateFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

}  // namespace qlm::simulated
