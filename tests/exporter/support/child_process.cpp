/*
 * Starts programs with fork and exec, waits for them, and provides the temporary folders, file
 * access and port lookups tests need around them. The constructor forks; after that status_ stays
 * empty until wait_for_exit has reaped the child, and signal and the destructor act only while it
 * is empty. run_program passes input and output through files in a TempFolder and reads the output
 * once the child has ended.
 */
#include "child_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qlm::test {

namespace {

// Exit code 3 stays 3, while death by SIGKILL (9) becomes 128 + 9 = 137, as shells report it.
int decoded(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildIo& io,
                           const ChildSignals& signals) {
  // Built before the fork, because allocating is not async-signal-safe. The pointers refer into
  // argv's strings, and execvp needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string in = io.stdin_path.empty() ? "/dev/null" : io.stdin_path;
  const std::string out = io.output_path.empty() ? "/dev/null" : io.output_path;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int sig : signals.blocked) sigaddset(&blocked, sig);
  // Blocked from the fork on: one sent before the child's exec must not end
  // it by the default action either.
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const pid_t parent = getpid();
  pid_ = fork();
  // Also runs when fork failed with -1, so the test gets its own mask back either way.
  if (pid_ != 0) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come; a changed
    // parent pid reveals that.
    if (getppid() != parent) _exit(127);
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0) _exit(127);
    dup2(in_fd, 0);
    // One descriptor serves both, so stdout and stderr share a file offset and neither overwrites
    // the other.
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    // The test's signal mask is not the program's.
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    // Stays pending because it is blocked, and a pending signal survives exec.
    if (signals.pending != 0) kill(getpid(), signals.pending);
    execvp(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  // Once the child is reaped, its pid may belong to another process, so it must not be killed.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
}

void ChildProcess::signal(int sig) const {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // Looks before checking the deadline, so a timeout of 0 still notices a child that has ended.
    // The status is kept, since a reaped child cannot be waited for again.
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = decoded(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      std::chrono::milliseconds timeout) {
  TempFolder folder;
  write_file(folder.file("in"), input);
  RunResult result;
  {
    ChildProcess child(argv, {folder.file("in"), folder.file("out")});
    const auto status = child.wait_for_exit(timeout);
    result.status = status ? *status : -1;
  }
  result.output = read_file(folder.file("out"));
  return result;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qlm-exporter-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

int free_port() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick; getsockname then reads its choice back.
  addr.sin_port = 0;
  int port = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  close(sock);
  return port;
}

int listening_port(const std::string& log_path, std::chrono::milliseconds timeout) {
  const std::string marker = "listening on http://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string log = read_file(log_path);
    const auto at = log.find(marker);
    if (at != std::string::npos) {
      const auto digits = at + marker.size();
      // Waits for the text after the number too: a half-written line ending in ":91" would
      // otherwise give 91 instead of 9100.
      const auto end = log.find("/metrics", digits);
      if (end != std::string::npos) return std::atoi(log.substr(digits, end - digits).c_str());
    }
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qlm::test
