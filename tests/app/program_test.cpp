// The built program, end to end: exit codes and messages before any window.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace qlm::test
