// Standard descriptors and signals as every program of the project sets them up.
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <csignal>
#include <set>

#include "io_fixture.h"
#include "standard_descriptors.h"
#include "termination_signals.h"

namespace qlm::test {
namespace {

// A closed descriptor has no entry under /proc/self/fd, so reading its link fails and "(closed)"
// stands in for the target.
std::string link_of(const std::string& path) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(path, error);
  return error ? "(closed)" : target.string();
}

struct ClosedCase {
  std::string name;
  std::set<int> closed;
  friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }
};

class StandardDescriptorsTest : public IoTest, public ::testing::WithParamInterface<ClosedCase> {};

// A child closes some of 0, 1 and 2, prepares, and reports what each one is
// and where the next opened file lands.
TEST_P(StandardDescriptorsTest, ClosedOnesAreOpenedOnDevNullOthersLeftAlone) {
  const std::set<int>& closed = GetParam().closed;
  // Taken before the fork: the child inherits these same descriptors, so each one it does not
  // close must still show this target.
  std::array<std::string, 3> before;
  for (int fd = 0; fd <= 2; ++fd) before[fd] = link_of("/proc/self/fd/" + std::to_string(fd));
  const std::string report = path("report.txt");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const int fd : closed) ::close(fd);
    const bool prepared = prepare_standard_descriptors();
    // The report is gathered in memory first, as the child may have no standard output to print
    // to.
    std::string text = prepared ? "prepared\n" : "failed\n";
    for (int fd = 0; fd <= 2; ++fd) text += link_of("/proc/self/fd/" + std::to_string(fd)) + "\n";
    // open() returns the lowest free descriptor, so a result above 2 proves that 0, 1 and 2 are
    // all taken. With 1 and 2 left closed it would be 1.
    const int next = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    text += next > 2 ? "next above 2\n" : "next is " + std::to_string(next) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(next, text.data(), text.size());
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, which
    // would otherwise happen twice.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  std::string expected = "prepared\n";
  for (int fd = 0; fd <= 2; ++fd) expected += (closed.count(fd) ? "/dev/null" : before[fd]) + "\n";
  expected += "next above 2\n";
  EXPECT_EQ(file_text(report), expected);
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardDescriptorsTest,
                         ::testing::Values(ClosedCase{"None", {}}, ClosedCase{"Input", {0}},
                                           ClosedCase{"Output", {1}}, ClosedCase{"Error", {2}},
                                           ClosedCase{"OutputAndError", {1, 2}},
                                           ClosedCase{"All", {0, 1, 2}}),
                         [](const auto& info) { return info.param.name; });

// Waits up to a second (1000 ms), so a byte that never comes fails the test instead of hanging it.
bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 1000) == 1;
}

class TerminationSignalsTest : public IoTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalsTest, EachBecomesAByteForTheEventLoop) {
  std::string error;
  const int fd = watch_termination_signals(error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_GT(fd, 2);
  ASSERT_EQ(::raise(GetParam()), 0);
  EXPECT_TRUE(readable(fd));
  EXPECT_EQ(pending_termination_signal(), GetParam());
  take_termination_signals(fd);
  EXPECT_EQ(pending_termination_signal(), 0) << "taken: acted on";
  pollfd ready{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 0) << "bytes left after taking them";
}

// A program that held the signal only to finish cleanly ends as the signal
// itself would have ended it: its parent sees the same.
TEST_P(TerminationSignalsTest, AProgramThatHeldOneEndsByIt) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    if (watch_termination_signals(error) < 0) ::_exit(100);
    ::raise(GetParam());
    if (pending_termination_signal() != GetParam()) ::_exit(101);
    end_as_by_signal(pending_termination_signal());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
}

// The serve program blocks the signals after main has begun to watch them:
// one that came in between is not lost, its wait takes it.
TEST_P(TerminationSignalsTest, OneTakenBeforeTheyAreBlockedIsWaitedFor) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    if (watch_termination_signals(error) < 0) ::_exit(100);
    ::raise(GetParam());
    BlockedTerminationSignals blocked;
    ::_exit(blocked.wait(std::chrono::milliseconds(100)) == GetParam() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A signal mask line of /proc/PID/status ("SigPnd:\t0000000000004000"), as a
// set of bits: signal N is bit N - 1.
uint64_t status_mask(const std::string& status, const std::string& key) {
  const auto at = status.find("\n" + key + ":\t");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + key.size() + 3), nullptr, 16);
}

uint64_t bit(int signal) { return uint64_t{1} << (signal - 1); }

// The tool hands its process over to the serve program with exec, which
// drops the handlers: a signal the handler took just before and one that
// comes after must both reach the next program, blocked and pending, for it
// to take once it watches them. The kernel says what the next program (cat)
// starts with.
TEST_P(TerminationSignalsTest, AnExecPassesOnOneTakenBeforeAndOneComingAfter) {
  const int before = GetParam();
  const int after = before == SIGTERM ? SIGHUP : SIGTERM;
  const std::string report = path("status.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, 1) != 1) ::_exit(100);
    std::string error;
    if (watch_termination_signals(error) < 0) ::_exit(101);
    ::raise(before);
    if (pending_termination_signal() != before) ::_exit(102);
    const TerminationSignalsForExec passed_on;
    ::kill(::getpid(), after);
    ::execl("/bin/cat", "cat", "/proc/self/status", static_cast<char*>(nullptr));
    ::_exit(103);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string text = file_text(report);
  // SigPnd: the thread's own (raise), ShdPnd: the process's (kill).
  const uint64_t pending = status_mask(text, "SigPnd") | status_mask(text, "ShdPnd");
  const uint64_t blocked = status_mask(text, "SigBlk");
  EXPECT_EQ(pending & (bit(before) | bit(after)), bit(before) | bit(after)) << text;
  EXPECT_EQ(blocked & (bit(before) | bit(after)), bit(before) | bit(after)) << text;
}

// Should exec fail the program goes on, and a signal that came meanwhile is
// its own again: its handler takes it as soon as the mask is put back.
TEST_P(TerminationSignalsTest, AFailedExecGivesTheSignalBackToTheHandlers) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    if (watch_termination_signals(error) < 0) ::_exit(100);
    {
      const TerminationSignalsForExec passed_on;
      ::kill(::getpid(), GetParam());
      if (pending_termination_signal() != 0) ::_exit(101);  // blocked: not taken yet
      ::execl("/nonexistent/program", "program", static_cast<char*>(nullptr));
    }
    ::_exit(pending_termination_signal() == GetParam() ? 0 : 102);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// sigabbrev_np gives the name without its prefix, such as TERM for SIGTERM, which is valid as a
// test name suffix.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

using SignalSetUp = IoTest;

// A burst nobody reads fills the socket; the handler must not block in it.
TEST_F(SignalSetUp, ABurstOfSignalsNeverBlocksTheHandler) {
  std::string error;
  const int fd = watch_termination_signals(error);
  ASSERT_GE(fd, 0) << error;
  // The handler runs on this same thread, which is also the only possible reader, so a write that
  // blocked there would hang the loop for good.
  for (int i = 0; i < 100000; ++i) ::raise(SIGTERM);
  EXPECT_TRUE(readable(fd));
}

TEST_F(SignalSetUp, ABrokenPipeIsAnErrorNotTheEnd) {
  // Without this the write below would raise SIGPIPE, whose default action ends the whole test
  // process before errno can be looked at.
  ignore_broken_pipe();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  errno = 0;
  EXPECT_EQ(::write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(ends[1]);
}

}  // namespace
}  // namespace qlm::test
