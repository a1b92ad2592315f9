#pragma once
// The built panel as a child process, for the end-to-end tests: started with
// chosen arguments, platform plugin and standard descriptors, and watched with
// every wait bounded, so that a panel that hangs fails a test instead of
// hanging it.
#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace qlm::test {

struct PanelLaunch {
  std::vector<std::string> args{};
  std::string platform = "offscreen";
  std::set<int> closed{};  // standard descriptors the panel starts without
  int out = -1;          // the panel's standard output instead of a captured pipe
  long long file_size_limit = -1;  // bytes, as `ulimit -f` holds them (util-linux's prlimit); -1: none
};

class PanelProcess {
 public:
  explicit PanelProcess(const PanelLaunch& launch);
  ~PanelProcess();  // kills a panel still running
  PanelProcess(const PanelProcess&) = delete;
  PanelProcess& operator=(const PanelProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int number) const;
  // Exit code, or -signal; -1000 if it did not end within `limit` (it is then killed).
  int wait(std::chrono::milliseconds limit);

  // Standard error gathered so far; reading goes on until `text` shows or `limit` passes.
  bool wait_for_error(const std::string& text, std::chrono::milliseconds limit);
  // Standard output likewise, when it is captured.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit);
  void close_output();  // the reader of standard output goes away
  // Both captured streams to their end (after the panel ended), bounded.
  void read_to_end(std::chrono::milliseconds limit);
  const std::string& error() const { return err_text_; }
  const std::string& output() const { return out_text_; }

  // Whether the panel catches `number` (its handler is installed).
  bool catches(int number) const;
  // What the panel's descriptor `fd` is, as /proc shows it.
  std::string descriptor(int fd) const;

 private:
  bool read_until(int& fd, std::string& text, const std::string& wanted,
                  std::chrono::milliseconds limit);
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
  int code_ = -1000;
  bool ended_ = false;
};

struct Result {
  int code;
  std::string out, err;
};

// Runs the panel to its end (at most 20 s).
Result run_panel(const std::vector<std::string>& args, const std::string& platform = "offscreen");

std::string file_text(const std::string& path);

// Waits (at most `limit`) until the file at `path` contains `text`.
bool wait_for_file_text(const std::string& path, const std::string& text,
                        std::chrono::milliseconds limit);

}  // namespace qlm::test
