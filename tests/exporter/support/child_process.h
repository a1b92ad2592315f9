#pragma once
// A program the test starts and always ends: killed (SIGKILL) and reaped when
// the object goes, and killed by the kernel should the test process die first.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qlm::test {

struct ChildIo {
  std::string stdin_path;   // empty: /dev/null
  std::string output_path;  // stdout and stderr; empty: /dev/null
};

// The signal mask the program starts with, as from a parent that blocked
// signals for itself; none by default.
struct ChildSignals {
  std::vector<int> blocked;
  int pending = 0;  // one of `blocked` already sent, waiting when the program begins
};

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ChildIo& io = {},
               const ChildSignals& signals = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  // The exit status (128 + signal when killed by one), or nothing when it
  // is still running after `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct RunResult {
  int status = -1;  // as wait_for_exit; -1 when it had to be killed
  std::string output;
};

// Runs a program to its end with `input` on its standard input.
RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      std::chrono::milliseconds timeout);

// A fresh folder below the system's temporary one, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// Whether `program` is found on PATH.
bool on_path(const std::string& program);
// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();
// The port of the serve program's "listening on http://127.0.0.1:PORT/metrics"
// line once it is in the log at `log_path`; 0 when it is not there in time.
int listening_port(const std::string& log_path, std::chrono::milliseconds timeout);

}  // namespace qlm::test
