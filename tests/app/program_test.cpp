// The built program, end to end: exit codes and messages before any window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "panel_process.h"

namespace qlm::test {
namespace {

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
TEST(Program, AWrongLineIsOneErrorLineAndAPointerAtHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c : {Case{{"--bogus"}, "unknown option '--bogus'"},
                        Case{{"--simulate", "--trace"}, "option --trace needs a value"},
                        Case{{"--first-bridge", "--simulate"},
                             "--first-bridge opens a real bridge and cannot be used with --simulate"}}) {
    const Result r = run_panel(c.args, "no-such-platform");
    EXPECT_EQ(r.code, 2) << c.error;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qlm6610-panel: " + c.error + "\nTry 'qlm6610-panel --help'.\n");
  }
}

// A line of the right form naming a bus or bridge that is not there: the
// reason alone, before any window.
TEST(Program, AnUnknownBusIsOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c : {Case{{"--bus", "/dev/i2c-no-such-bus"}, "no I2C bus matches \"/dev/i2c-no-such-bus\""},
                        Case{{"--hid", "--bus", "no-such-bridge"},
                             "no CP2112 or MCP2221 bridge has the serial number or path \"no-such-bridge\""},
                        // Escaped once, as the list shows names (a Windows
                        // path's backslashes doubled, not quadrupled).
                        Case{{"--hid", "--bus", "no\\such\x1b" "bridge"},
                             "no CP2112 or MCP2221 bridge has the serial number or path \"no\\\\such\\x1Bbridge\""}}) {
    const Result r = run_panel(c.args, "no-such-platform");
    EXPECT_EQ(r.code, 2) << c.error;
    EXPECT_EQ(r.err.rfind("qlm6610-panel: " + c.error, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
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

// A log goes to a file, a pipe that is read or a terminal, never onto a
// device, and a FIFO nobody reads is an error at start, not a hang.
TEST(Program, ALogOnADeviceOrAnUnreadFifoExitsTwo) {
  const std::string fifo = (std::filesystem::temp_directory_path() /
                            ("qlm_e2e_fifo_" + std::to_string(::getpid())))
                               .string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{"/dev/zero", "it is a device, not a file, pipe or terminal"},
                        Case{fifo, "no program is reading from this pipe"}}) {
    const Result r = run_panel({"--simulate", "--log", c.path}, "no-such-platform");
    EXPECT_EQ(r.code, 2) << c.path;
    EXPECT_EQ(r.err, "qlm6610-panel: cannot create log file '" + c.path + "': " + c.reason + "\n");
  }
  std::filesystem::remove(fifo);
}

TEST(Program, ALogOnAFullDeviceIsSaidOnceAndThePanelGoesOn) {
  const std::string trace = (std::filesystem::temp_directory_path() /
                             ("qlm_e2e_full_" + std::to_string(::getpid()) + ".log"))
                                .string();
  PanelProcess panel({.args = {"--simulate", "--telemetry", "--log", "/dev/full", "--trace=" + trace}});
  // Ticks keep coming after the failed header: the panel runs on.
  ASSERT_TRUE(wait_for_file_text(trace, "MiscCommand code=2 address=1", std::chrono::seconds(20)));
  panel.signal(SIGTERM);
  const int code = panel.wait(std::chrono::seconds(20));
  panel.read_to_end(std::chrono::seconds(5));
  const std::string& err = panel.error();
  EXPECT_EQ(code, 0) << err;
  const std::string said = "qlm6610-panel: cannot write log file '/dev/full': No space left on device\n";
  const std::size_t first = err.find(said);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said twice: " << err;
  std::filesystem::remove(trace);
}

}  // namespace
}  // namespace qlm::test
