/*
 * Starts the built panel with posix_spawnp, gathers what it writes through pipes and collects its
 * exit status. The constructor sets up descriptors, environment, arguments and signal defaults
 * before the start; afterwards the object owns the process and the read ends of the pipes. A
 * descriptor of -1 means not captured or already at its end, and ended_ means the process has been
 * reaped, after which its pid must not be waited for again. The waits poll in short steps against
 * a deadline on the steady clock.
 */
#include "panel_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace qlm::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

PanelProcess::PanelProcess(const PanelLaunch& launch) {
  int out[2] = {-1, -1}, err[2];
  if (launch.out < 0) {
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  }
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  // The child carries these actions out in the order added. The closes come after the dup2 calls,
  // so a descriptor listed in closed ends up closed even though a pipe was put there first. The
  // copies made by dup2 lose the close-on-exec flag, while the pipes' own descriptors vanish at
  // exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, launch.out >= 0 ? launch.out : out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (const int fd : launch.closed) posix_spawn_file_actions_addclose(&actions, fd);

  // Without XDG_RUNTIME_DIR Qt says so on standard error: a message to follow
  // where standard error goes. The simulated module then lives in TMPDIR:
  // the test process's own folder, never the user's /tmp.
  std::vector<std::string> env_strings{"QT_QPA_PLATFORM=" + launch.platform};
  if (const char* own = std::getenv("XDG_RUNTIME_DIR")) env_strings.push_back(std::string("TMPDIR=") + own);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
        entry.rfind("TMPDIR=", 0) != 0)
      env_strings.push_back(entry);
  }
  // The pointers are taken only once the strings are complete, because a growing vector would move
  // them. The null pointer marks the end of the list.
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  // prlimit sets the soft limit and execs the panel: the same process.
  std::vector<std::string> argv_strings;
  if (launch.file_size_limit >= 0)
    argv_strings = {"prlimit", "--fsize=" + std::to_string(launch.file_size_limit) + ":", "--"};
  // With a size limit this is the command that prlimit runs; without one it is argv[0], the
  // program started directly.
  argv_strings.push_back(QLM_PANEL_BINARY);
  argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The panel starts with SIGXFSZ at its default action (the end of the
  // process), as from a shell, whatever the test runner's set-up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The signal set takes effect only with this flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  EXPECT_EQ(posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), env.data()), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copies of the write ends, or reading would never reach the end
  // after the panel exits.
  if (out[1] >= 0) ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

PanelProcess::~PanelProcess() {
  // Killed and reaped only if no status was collected yet, so no zombie is left and a pid that may
  // have been reused is not signalled.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool PanelProcess::running() {
  if (ended_) return false;
  int status = 0;
  // WNOHANG makes the call return 0 while the child lives. Once it returns the pid, the status is
  // used up, hence the flag and the stored code.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  ended_ = true;
  // An exit with 2 gives 2; an end by SIGTERM, number 15, gives -15.
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return false;
}

void PanelProcess::signal(int number) const { ::kill(pid_, number); }

int PanelProcess::wait(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (running() && Clock::now() < end) std::this_thread::sleep_for(10ms);
  // Asked once more, so that a panel that ended during the last sleep keeps its real code.
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
    code_ = -1000;
  }
  return code_;
}

// The search covers all text gathered so far, so a match split over two reads is found, and text
// seen by an earlier call counts at once. An empty wanted reads until the end or the limit and
// returns false.
bool PanelProcess::read_until(int& fd, std::string& text, const std::string& wanted,
                              std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (fd >= 0 && (wanted.empty() || text.find(wanted) == std::string::npos) &&
         Clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(fd);
      // As fd refers to the member, later calls and the destructor see that the stream is done.
      fd = -1;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return !wanted.empty() && text.find(wanted) != std::string::npos;
}

bool PanelProcess::wait_for_error(const std::string& text, std::chrono::milliseconds limit) {
  return read_until(err_, err_text_, text, limit);
}

bool PanelProcess::wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
  return read_until(out_, out_text_, text, limit);
}

void PanelProcess::close_output() {
  if (out_ >= 0) ::close(out_);
  // Later reads and the destructor then skip this stream.
  out_ = -1;
}

// Both streams are drained together, so a panel that fills one pipe is not left blocked while the
// other is being read.
void PanelProcess::read_to_end(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < end) {
    pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // a negative fd is skipped
    if (::poll(ready, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i)
      if (ready[i].revents != 0) {
        int& fd = i == 0 ? out_ : err_;
        std::string& text = i == 0 ? out_text_ : err_text_;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          text.append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fd);
          fd = -1;
        }
      }
  }
}

// SigCgt is a hexadecimal mask in which signal n is bit n-1: SIGTERM, 15, is 0x4000. Without such
// a line the answer is false.
bool PanelProcess::catches(int number) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
  return false;
}

std::string PanelProcess::descriptor(int fd) const {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), error);
  return error ? "(closed)" : target.string();
}

Result run_panel(const std::vector<std::string>& args, const std::string& platform) {
  PanelProcess panel({.args = args, .platform = platform});
  // Reading comes before waiting: a panel with more output than a pipe holds would otherwise block
  // and never exit.
  panel.read_to_end(20s);
  const int code = panel.wait(5s);
  return {code, panel.output(), panel.error()};
}

// A file that cannot be opened gives an empty string, so wait_for_file_text can start before the
// file exists.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_for_file_text(const std::string& path, const std::string& text,
                        std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (file_text(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace qlm::test
