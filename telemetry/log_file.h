#pragma once
// A file that the measurement log writes to, created (truncated) when opened.
// Each write goes out with write(2) at once, so every cycle is on disk when
// the call returns. A write the file cannot take whole (a full disk) is
// undone, so the file never ends in half a cycle; the first failure is
// reported once through the problem callback, and later writes keep trying.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text_output.h"

namespace qlm {

// A path written through at once: a regular file (or one to be created), or
// the system's sinks (/dev/null and /dev/full; NUL), which never keep a
// writer waiting.
bool written_through(const std::string& path);

class LogFile final : public TextOutput {
 public:
  using ProblemCallback = std::function<void(const std::string& message)>;

  // Nothing, with `error` set ("cannot create log file '...': reason"), when
  // the file cannot be created.
  static std::unique_ptr<LogFile> create(const std::string& path, std::string& error);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Called at most once, with one line ("cannot write log file '...': reason").
  void set_problem_callback(ProblemCallback callback) { on_problem_ = std::move(callback); }
  void write(std::string_view lines) override;
  const std::string& path() const { return path_; }

 private:
  LogFile(intptr_t file, std::string path) : file_(file), path_(std::move(path)) {}
  void problem(const std::string& reason);

  intptr_t file_;  // a descriptor, or on Windows a HANDLE
  std::string path_;
  ProblemCallback on_problem_;
  bool reported_ = false;
};

}  // namespace qlm
