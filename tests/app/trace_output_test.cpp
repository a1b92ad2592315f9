// Where the panel's trace may go and what it does when the destination fails:
// refused destinations exit 2 with one line before any window; a reader that
// goes away, stalls, or a full device cost the trace, never the panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "panel_process.h"

namespace qlm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

struct RefusedCase {
  std::string name;
  std::function<std::string(const fs::path& scratch)> make_path;
  std::string shown_path;  // as the message shows it; empty: as given
  std::string reason;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedTrace : public ::testing::TestWithParam<RefusedCase> {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("qlm_refused_" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }
  fs::path scratch_;
};

// The platform plugin does not exist: a window would abort the program.
TEST_P(RefusedTrace, ExitsTwoWithOneLineBeforeAnyWindow) {
  const RefusedCase& c = GetParam();
  const std::string path = c.make_path(scratch_);
  const Result r = run_panel({"--simulate", "--trace", path}, "no-such-platform");
  EXPECT_EQ(r.code, 2);
  const std::string shown = c.shown_path.empty() ? path : scratch_.string() + c.shown_path;
  EXPECT_EQ(r.err, "qlm6610-panel: cannot create trace file '" + shown + "': " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, RefusedTrace,
    ::testing::Values(
        RefusedCase{"AFifoWithoutReader",
                    [](const fs::path& scratch) {
                      const std::string fifo = scratch / "fifo";
                      EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                      return fifo;
                    },
                    "", "no program is reading from this pipe"},
        RefusedCase{"ADeviceNode", [](const fs::path&) { return std::string("/dev/zero"); }, "",
                    "it is a device, not a file, pipe or terminal"},
        RefusedCase{"APathWithAnEscapeSequence",
                    [](const fs::path& scratch) { return (scratch / "\x1b[2J" / "t.log").string(); },
                    "/\\x1B[2J/t.log", "No such file or directory"}),
    [](const auto& info) { return info.param.name; });

// `--trace /dev/stdout | head -n 3`: head exits, the panel says so once and
// goes on until it is closed.
TEST(TraceOutput, AReaderThatExitsEndsTheTraceNotThePanel) {
  PanelProcess panel({.args = {"--simulate", "--trace", "/dev/stdout"}});
  ASSERT_TRUE(panel.wait_for_output("MiscCommand code=0 address=1", 20s)) << panel.error();
  panel.close_output();
  const std::string gone = "qlm6610-panel: the trace reader has gone away; the trace stops here\n";
  // Ticks trace a read every second: the next one meets the closed pipe.
  EXPECT_TRUE(panel.wait_for_error(gone, 10s)) << panel.error();
  ASSERT_TRUE(panel.running());
  panel.signal(SIGTERM);
  EXPECT_EQ(panel.wait(20s), 0);
  panel.read_to_end(5s);
  EXPECT_EQ(occurrences(panel.error(), gone), 1u) << panel.error();
}

// Standard output is a pipe that is full and never read: the panel still
// loads, still answers SIGTERM, and says once how many lines it dropped.
TEST(TraceOutput, AStalledReaderDoesNotStallThePanel) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const std::string junk(4096, '#');
  while (::write(ends[1], junk.data(), junk.size()) > 0) {
  }
  while (::write(ends[1], "#", 1) > 0) {
  }
  PanelProcess panel({.args = {"--simulate", "--trace", "/dev/stdout"}, .out = ends[1]});
  ::close(ends[1]);

  const auto end = std::chrono::steady_clock::now() + 20s;
  while (panel.running() && !panel.catches(SIGTERM) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(panel.catches(SIGTERM));
  panel.signal(SIGTERM);
  // The close waits about a second for the trace; a blocked panel would not end at all.
  EXPECT_EQ(panel.wait(10s), 0);
  panel.read_to_end(5s);
  ::close(ends[0]);

  const std::regex dropped("the trace reader is too slow: [1-9][0-9]* lines? dropped\n");
  const std::string& err = panel.error();
  EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), dropped), {}), 1) << err;
}

// ulimit -f: the trace file stops at the limit, cut back to whole lines, with
// one message; the panel goes on and still ends cleanly on its close.
TEST(TraceOutput, TheFileSizeLimitEndsTheTraceNotThePanel) {
  const fs::path trace =
      fs::temp_directory_path() / ("qlm_e2e_fsize_" + std::to_string(::getpid()) + ".log");
  // Bytes: the open's three lines and a tick's keep-alive or two, each a line of about 52.
  constexpr long long kLimit = 256;
  PanelProcess panel({.args = {"--simulate", "--trace", trace.string()}, .file_size_limit = kLimit});
  const std::string stop =
      "qlm6610-panel: the trace can no longer be written (File too large); it stops here\n";
  ASSERT_TRUE(panel.wait_for_error(stop, 20s)) << panel.error();
  ASSERT_TRUE(panel.running());
  panel.signal(SIGTERM);
  EXPECT_EQ(panel.wait(20s), 0);
  panel.read_to_end(5s);
  EXPECT_EQ(occurrences(panel.error(), stop), 1u) << panel.error();
  const std::string text = file_text(trace);
  EXPECT_LE(text.size(), static_cast<std::size_t>(kLimit));
  EXPECT_EQ(text.rfind("ListFreeDevices mode=1 count=1 names=", 0), 0u) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << text;
  fs::remove(trace);
}

TEST(TraceOutput, AFullDeviceIsSaidOnceAndThePanelGoesOn) {
  PanelProcess panel({.args = {"--simulate", "--trace", "/dev/full"}});
  const std::string full =
      "qlm6610-panel: the trace can no longer be written (No space left on device); it stops here\n";
  ASSERT_TRUE(panel.wait_for_error(full, 20s)) << panel.error();
  ASSERT_TRUE(panel.running());
  panel.signal(SIGTERM);
  EXPECT_EQ(panel.wait(20s), 0);
  panel.read_to_end(5s);
  EXPECT_EQ(occurrences(panel.error(), full), 1u) << panel.error();
}

}  // namespace
}  // namespace qlm::test
