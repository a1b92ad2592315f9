#pragma once
// The files that hold a shared simulated module between transfers, and the
// folder they live in. The system's part (folders, permissions, the file
// lock, the replacing rename) lives in one file per system, chosen by CMake:
// state_file_posix.cpp and state_file_windows.cpp.
//
// Two files per module: PATH holds the state and is only ever replaced whole
// (PATH.new written, then renamed over it), so a program killed at any moment
// leaves the old state or the new one; PATH.lock is never replaced and
// carries the lock every program takes turns on (a lock on PATH itself would
// stay on the file a rename takes away).
#include <cstddef>
#include <cstdint>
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

// `dir` made if missing and checked to be this user's alone: refused (with
// `error` saying why, modes in octal) when it is a link, not a folder,
// another user's, or open to anyone else.
bool private_directory(const std::filesystem::path& dir, std::string& error);

// What a read of the state found.
struct StateText {
  enum class Kind { kAbsent, kText, kTooLarge, kUnreadable };
  Kind kind = Kind::kAbsent;
  std::string text;   // kText: the whole file
  std::string error;  // kTooLarge, kUnreadable: why, in words
};

class StateFile {
 public:
  // Opens or creates (mode 0600) the lock file beside `path`; nothing, with
  // `error` set, on failure. The state file itself is made by the first replace.
  static std::unique_ptr<StateFile> open(const std::filesystem::path& path, std::string& error);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Held while a program uses the module: every program's transfers (or
  // held steps) on the same module take turns.
  class Lock {
   public:
    explicit Lock(const StateFile& file);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const StateFile& file_;
  };
  Lock lock() const { return Lock(*this); }

  // The state file's whole text; call with the lock held. A file longer than
  // `limit` bytes is not read at all.
  StateText read(std::size_t limit) const;
  // Whether the state file is still the one this object last read whole or
  // wrote (so its text is what it was then): one look at the file's identity,
  // not a read. Call with the lock held. False when it cannot tell.
  bool unchanged() const;
  // The state becomes `text`, whole or not at all; call with the lock held.
  // False, with `error` saying why (a full disk), when it stays as it was.
  bool replace(std::string_view text, std::string& error) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  StateFile(std::intptr_t lock_handle, std::filesystem::path path)
      : lock_handle_(lock_handle), path_(std::move(path)) {}
  std::filesystem::path temporary_path() const;
  // The state file as last read or written: kept open, so that no later file
  // can take its identity; its identity as the system gives it.
  struct Seen {
    std::intptr_t handle = -1;
    unsigned long long volume = 0, index = 0, size = 0, modified = 0;
  };
  void forget_seen() const;
  // A file descriptor on POSIX systems, a HANDLE on Windows.
  std::intptr_t lock_handle_;
  std::filesystem::path path_;
  mutable Seen seen_;
};

}  // namespace qlm::simulated
