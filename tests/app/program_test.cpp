// The built program, end to end: exit codes, messages, and a clean close on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qlm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Spawned {
  pid_t pid = -1;
  int out = -1, err = -1;
};

// Starts the panel with `args`; the platform plugin is `platform`.
Spawned spawn_panel(const std::vector<std::string>& args, const std::string& platform = "offscreen") {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);

  std::vector<std::string> env_strings{"QT_QPA_PLATFORM=" + platform};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env_strings.emplace_back(*e);
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  std::vector<std::string> argv_strings{QLM_PANEL_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  Spawned s;
  EXPECT_EQ(posix_spawn(&s.pid, QLM_PANEL_BINARY, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  s.out = out[0];
  s.err = err[0];
  return s;
}

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Exit code, or -signal; -1000 if it did not end within `limit`.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1000;
}

struct Result {
  int code;
  std::string out, err;
};

Result run_panel(const std::vector<std::string>& args, const std::string& platform = "offscreen") {
  Spawned s = spawn_panel(args, platform);
  std::string out = drain(s.out);
  std::string err = drain(s.err);
  return {wait_for(s.pid, 20s), out, err};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Program, HelpAndVersionGoToStandardOutput) {
  const Result help = run_panel({"--help"}, "no-such-platform");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: qlm6610-panel", 0), 0u);
  EXPECT_EQ(help.err, "");
  const Result version = run_panel({"--version"}, "no-such-platform");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "qlm6610-panel 1.0.0\n");
}

// With a platform plugin that does not exist, any window would abort the
// program: exit code 2 and a clean message show it stopped before one.
TEST(Program, AnUnknownOptionExitsTwoBeforeAnyWindow) {
  const Result r = run_panel({"--bogus"}, "no-such-platform");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  const std::string first_line = r.err.substr(0, r.err.find('\n'));
  EXPECT_EQ(first_line, "qlm6610-panel: unknown option '--bogus'");
  EXPECT_NE(r.err.find("Usage: qlm6610-panel"), std::string::npos);
}

TEST(Program, ATraceFileThatCannotBeCreatedExitsTwo) {
  const std::string path = "/nonexistent-qlm-dir/sub/trace.log";
  const Result r = run_panel({"--simulate", "--trace", path}, "no-such-platform");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("qlm6610-panel: cannot create trace file '" + path + "'", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Program, ALogFileThatCannotBeCreatedExitsTwo) {
  const std::string path = "/nonexistent-qlm-dir/sub/log.csv";
  const Result r = run_panel({"--simulate", "--log", path}, "no-such-platform");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "qlm6610-panel: cannot create log file '" + path + "': No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

// Waits until `text` holds `what`, for at most 20 s.
template <typename Read>
bool eventually(Read read, const std::string& what) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    if (read().find(what) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Program, ALogOnAFullDeviceIsSaidOnceAndThePanelGoesOn) {
  const fs::path trace = fs::temp_directory_path() / ("qlm_e2e_full_" + std::to_string(::getpid()) + ".log");
  Spawned s = spawn_panel({"--simulate", "--telemetry", "--log", "/dev/full", "--trace=" + trace.string()});
  // Ticks keep coming after the failed header: the panel runs on.
  ASSERT_TRUE(eventually([&] { return read_file(trace); }, "MiscCommand code=2 address=1"));
  ::kill(s.pid, SIGTERM);
  const int code = wait_for(s.pid, 20s);
  const std::string err = drain(s.err);
  drain(s.out);
  EXPECT_EQ(code, 0) << err;
  const std::string said = "qlm6610-panel: cannot write log file '/dev/full': No space left on device\n";
  const std::size_t first = err.find(said);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said twice: " << err;
  fs::remove(trace);
}

TEST(Program, SigtermClosesTheSimulatedPanelCleanly) {
  const fs::path trace = fs::temp_directory_path() / ("qlm_e2e_" + std::to_string(::getpid()) + ".log");
  Spawned s = spawn_panel({"--simulate", "--trace=" + trace.string()});
  // Wait until load has run: the supply-bit command follows a successful open.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end &&
         read_file(trace).find("MiscCommand code=0 address=1") == std::string::npos)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(read_file(trace).find("MiscCommand code=0 address=1"), std::string::npos);

  ::kill(s.pid, SIGTERM);
  const int code = wait_for(s.pid, 20s);
  const std::string err = drain(s.err);
  drain(s.out);
  EXPECT_EQ(code, 0) << err;

  const std::string text = read_file(trace);
  EXPECT_EQ(text.rfind("ListFreeDevices mode=1 count=1 names=", 0), 0u) << text;
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const std::size_t last = text.rfind('\n', text.size() - 2);
  EXPECT_EQ(text.substr(last == std::string::npos ? 0 : last + 1), "CloseDevices\n") << text;
  fs::remove(trace);
}

}  // namespace
}  // namespace qlm::test
