// The running panel ends on SIGTERM, SIGINT and SIGHUP as on its window's
// close, adapter closed, also when it was started with standard descriptors
// closed; those then point at /dev/null, never at the trace file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "panel_process.h"

namespace qlm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TerminationCase {
  std::string name;
  int signal;
  std::set<int> closed;
  friend void PrintTo(const TerminationCase& c, std::ostream* os) { *os << c.name; }
};

class Termination : public ::testing::TestWithParam<TerminationCase> {};

bool is_trace_line(const std::string& line) {
  static const std::regex call(
      "(SMBusWriteWord|SMBusReadWord|SMBusWriteBlock|SMBusReadBlock|OpenDeviceByName|"
      "CloseDevices|ListFreeDevices|MiscCommand|PostWriteStatus)( .*)?");
  return std::regex_match(line, call);
}

TEST_P(Termination, ClosesTheSimulatedPanelCleanly) {
  const TerminationCase& c = GetParam();
  const fs::path trace =
      fs::temp_directory_path() / ("qlm_e2e_" + c.name + "_" + std::to_string(::getpid()) + ".log");
  PanelProcess panel({.args = {"--simulate", "--trace=" + trace.string()}, .closed = c.closed});
  // Wait until load has run: the supply-bit command follows a successful open.
  ASSERT_TRUE(wait_for_file_text(trace, "MiscCommand code=0 address=1", 20s)) << file_text(trace);
  for (const int fd : c.closed) EXPECT_EQ(panel.descriptor(fd), "/dev/null") << "descriptor " << fd;

  panel.signal(c.signal);
  const int code = panel.wait(20s);
  panel.read_to_end(5s);
  EXPECT_EQ(code, 0) << panel.error();

  const std::string text = file_text(trace);
  EXPECT_EQ(text.rfind("ListFreeDevices mode=1 count=1 names=", 0), 0u) << text;
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const std::size_t last = text.rfind('\n', text.size() - 2);
  EXPECT_EQ(text.substr(last == std::string::npos ? 0 : last + 1), "CloseDevices\n") << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(is_trace_line(line)) << "not a trace line: " << line;
  fs::remove(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Termination,
    ::testing::Values(TerminationCase{"Sigterm", SIGTERM, {}},
                      TerminationCase{"SigtermWithStandardErrorClosed", SIGTERM, {2}},
                      TerminationCase{"SighupAsSigterm", SIGHUP, {}},
                      TerminationCase{"SigintWithEveryStandardDescriptorClosed", SIGINT, {0, 1, 2}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlm::test
