// A stop signal at any moment of serve's start: while the tool parses its
// command line, as it hands the process over to the serve program (execv),
// while that program sets itself up, and once it listens. Each must end the
// program the one way a stop signal does (status 0), and soon: none may kill
// it by the default action, nor be forgotten and leave it serving.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "serve_command.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ChildProcess;
using test::read_file;
using test::TempFolder;

// The moments before the tool's first statement are the system's, not the
// program's: the child starts with the signals blocked (as from a parent that
// blocked them for itself), so that one sent that early is pending when the
// tool's main begins to watch them, as the program takes such a one.
const std::vector<int> kStopSignals{SIGTERM, SIGINT, SIGHUP};

// Runs spread over the start; each delay drawn anew, so that over the runs
// the signal lands at every step of it.
constexpr int kRuns = 150;
constexpr auto kEndDeadline = 5s;

std::vector<std::string> serve_args() {
  return test::serve_command({"--simulate", "--listen", "127.0.0.1:0", "--interval", "100"});
}

std::string status_text(const std::optional<int>& status) {
  return status ? std::to_string(*status) : std::string("still running");
}

class SignalDuringStart : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringStart, EndsAsOneSentOnceTheExporterListens) {
  const int sig = GetParam();
  TempFolder folder;
  const std::string log = folder.file("log");

  // One after the other: the signal once the exporter listens. How long it
  // took to come up is the span the runs below spread their signal over.
  const auto began = Clock::now();
  ChildProcess reference(serve_args(), {"", log}, {kStopSignals});
  ASSERT_NE(test::listening_port(log, 5s), 0) << read_file(log);
  const auto start_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  reference.signal(sig);
  const std::optional<int> expected = reference.wait_for_exit(kEndDeadline);
  ASSERT_EQ(expected, 0) << read_file(log);

  std::mt19937 random(static_cast<unsigned>(sig) * 7919u);
  std::uniform_int_distribution<long> delay_us(0, start_time.count());
  std::map<std::string, int> ends;  // status -> runs
  std::ostringstream wrong;
  for (int run = 0; run < kRuns; ++run) {
    const auto delay = std::chrono::microseconds(delay_us(random));
    test::write_file(log, "");  // this run's log only, should it end before it opens it
    ChildProcess serve(serve_args(), {"", log}, {kStopSignals});
    ASSERT_TRUE(serve.started());
    std::this_thread::sleep_for(delay);  // the moment chosen, not a wait for anything
    serve.signal(sig);
    const std::optional<int> status = serve.wait_for_exit(kEndDeadline);
    ++ends[status_text(status)];
    if (status != expected && wrong.tellp() < 2000)
      wrong << "  after " << delay.count() << " us: " << status_text(status) << "; "
            << read_file(log) << "\n";
  }
  std::ostringstream summary;
  for (const auto& [status, runs] : ends) summary << " " << status << ": " << runs << " runs;";
  EXPECT_EQ(ends[status_text(expected)], kRuns)
      << "ends of " << kRuns << " runs signalled within the first " << start_time.count()
      << " us (status " << status_text(expected) << " once it listens):" << summary.str() << "\n"
      << wrong.str();
}

// Sent before the tool began (pending as it starts): the tool takes it, hands
// it over pending, and the serve program stops before it listens.
TEST_P(SignalDuringStart, OneSentBeforeTheToolBeganStopsItBeforeItListens) {
  TempFolder folder;
  const std::string log = folder.file("log");
  ChildProcess serve(serve_args(), {"", log}, {kStopSignals, GetParam()});
  EXPECT_EQ(status_text(serve.wait_for_exit(kEndDeadline)), "0") << read_file(log);
  EXPECT_EQ(read_file(log), "") << "it listened";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringStart, ::testing::ValuesIn(kStopSignals),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace qlm
