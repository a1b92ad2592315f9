// `watch` and a termination signal that comes before its first reading (while
// the adapter opens): the program takes the signals from its start, and the
// watch ends after one cycle as for a signal at any later moment.
#include <gtest/gtest.h>

#include <csignal>

#include "command_run.h"
#include "termination_signals.h"

namespace qlm::tool {
namespace {

int readings_in(const std::string& lines) {
  int n = 0;
  for (std::size_t at = 0; (at = lines.find("{\"type\":\"reading\"", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(WatchCommand, ASignalBeforeTheFirstReadingEndsItAfterOneCycle) {
  test::FakeAdapter chip;
  chip.registers[0] = 0x06;  // chip id 2, revision 1
  std::string error;
  const int signal_fd = watch_termination_signals(error);
  ASSERT_GE(signal_fd, 0) << error;
  const std::vector<std::string> watch{"watch", "--json", "--count", "3", "--interval", "10"};

  const test_run::Outcome unsignalled =
      test_run::run_command(chip, watch, [&](ToolSession& s) { s.use_termination_fd(signal_fd); });
  EXPECT_EQ(readings_in(unsignalled.out), 3);

  ::raise(SIGTERM);
  ASSERT_EQ(pending_termination_signal(), SIGTERM);
  const test_run::Outcome signalled =
      test_run::run_command(chip, watch, [&](ToolSession& s) { s.use_termination_fd(signal_fd); });
  EXPECT_EQ(signalled.status, 0) << signalled.err;
  EXPECT_EQ(signalled.err, "");
  EXPECT_EQ(readings_in(signalled.out), 1);
  // Taken as the watch's end: the program does not end by it as well.
  EXPECT_EQ(pending_termination_signal(), 0);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace qlm::tool
