// The serve program as a process: how it starts, refuses options and stops.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <thread>

#include "child_process.h"
#include "serve_command.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::read_file;
using test::TempFolder;

using test::listening_port;

// The parameter is the signal number to send, and each value gets a process of its own.
class StopSignals : public ::testing::TestWithParam<int> {};

// Reaching the metrics page first shows that the program is really serving when the signal comes,
// so status 0 means an orderly stop from that state. A program ended by the signal's default
// action would give 128 plus its number instead, 143 for SIGTERM (15).
TEST_P(StopSignals, EndTheProgramWithStatusZero) {
  // Declared before the process, so it is destroyed after it: the child is killed and reaped
  // before the folder with its log is removed.
  TempFolder folder;
  ChildProcess serve(test::serve_command({"--simulate", "--module", "sim:1", "--module", "sim:2",
                                          "--listen", "127.0.0.1:0", "--interval", "100"}),
                     {"", folder.file("log")});
  // Port 0 leaves the choice to the kernel, so the real port has to come from the log. Waiting for
  // that line also keeps the signal below from arriving while the program is still starting.
  const int port = listening_port(folder.file("log"), 5s);
  ASSERT_NE(port, 0) << read_file(folder.file("log"));
  httplib::Client client("127.0.0.1", port);
  const auto res = client.Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  serve.signal(GetParam());
  // An empty result, for a program still running after 3 s, does not compare equal to 0, so a hang
  // fails here just as a wrong status does.
  EXPECT_EQ(serve.wait_for_exit(3s), 0) << read_file(folder.file("log"));
}

// sigabbrev_np gives the name without its prefix, such as TERM for SIGTERM, which is valid as the
// last part of a test name.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ServeProgram, SaysWhichModulesItReadsAndWhere) {
  TempFolder folder;
  // Neither --module nor --interval is given, so the expected line below also pins the defaults: 1
  // module, every 1000 ms.
  ChildProcess serve(test::serve_command({"--simulate", "--listen", "127.0.0.1:0"}),
                     {"", folder.file("log")});
  ASSERT_NE(listening_port(folder.file("log"), 5s), 0);
  serve.signal(SIGTERM);
  // The log is compared only after the exit, so that anything written while stopping is part of
  // it.
  ASSERT_EQ(serve.wait_for_exit(3s), 0);
  // A timeout of zero is enough, since listening_port reads the log once before it looks at the
  // deadline.
  const int port = listening_port(folder.file("log"), 0ms);
  EXPECT_EQ(read_file(folder.file("log")),
            "qlm6610 serve: listening on http://127.0.0.1:" + std::to_string(port) +
                "/metrics, reading 1 module every 1000 ms\n");
}

// The log's lines until one holds `text`, or the deadline passes.
std::string log_once_it_holds(const std::string& path, const std::string& text,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string log = read_file(path);
  // The text is looked for before the clock, so a log that already holds it returns without
  // sleeping.
  while (log.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    log = read_file(path);
  }
  // After a timeout this is the last log read, without the text, so callers still have to check
  // for it.
  return log;
}

TEST(ServeProgram, ControlCharactersOfAModuleAreLoggedEscaped) {
  TempFolder folder;
  ChildProcess serve(
      test::serve_command({"--module", "\x1b[2Jx:1", "--listen", "127.0.0.1:0", "--interval", "100"}),
      {"", folder.file("log")});
  const std::string log = log_once_it_holds(folder.file("log"), " is down", 5s);
  // The doubled backslash stands for one in the log: the single byte 0x1B must appear as the four
  // printable characters \x1B, with the rest of the name unchanged.
  EXPECT_NE(log.find("qlm6610 serve: module \\x1B[2Jx:1 is down: "), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a raw escape reached the log";
  serve.signal(SIGTERM);
  EXPECT_EQ(serve.wait_for_exit(3s), 0);
}

struct ListenCase {
  const char* name;
  const char* listen;
  bool open;  // reachable from other machines
  // GoogleTest finds this by argument-dependent lookup and prints the address in failure messages
  // instead of the bytes of the struct.
  friend void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.listen; }
};

class ListenAddresses : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenAddresses, AnAddressOpenToTheNetworkIsSaidOnce) {
  TempFolder folder;
  ChildProcess serve(test::serve_command({"--simulate", "--listen", GetParam().listen}),
                     {"", folder.file("log")});
  const std::string log = log_once_it_holds(folder.file("log"), "/metrics, reading", 5s);
  ASSERT_NE(log.find("/metrics, reading"), std::string::npos) << log;
  serve.signal(SIGTERM);
  ASSERT_EQ(serve.wait_for_exit(3s), 0);
  // Read again after the exit, so that a second notice written later would be counted too.
  const std::string all = read_file(folder.file("log"));
  std::size_t said = 0;
  // Counts the matches by searching on from one past the start of the last one, which tells a
  // notice said twice from one said once.
  for (auto at = all.find("open to the network"); at != std::string::npos;
       at = all.find("open to the network", at + 1))
    ++said;
  EXPECT_EQ(said, GetParam().open ? 1u : 0u) << all;
}

// Port 0: a free port; the tests connect to nothing but loopback.
INSTANTIATE_TEST_SUITE_P(Addresses, ListenAddresses,
                         ::testing::Values(ListenCase{"AnyIpv4", "0.0.0.0:0", true},
                                           ListenCase{"AnyIpv6", "[::]:0", true},
                                           ListenCase{"LoopbackIpv4", "127.0.0.1:0", false},
                                           ListenCase{"OtherLoopbackIpv4", "127.0.0.2:0", false},
                                           ListenCase{"LoopbackIpv6", "[::1]:0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadOptions {
  const char* name;
  std::vector<std::string> args;
  const char* says;
  friend void PrintTo(const BadOptions& c, std::ostream* os) { *os << c.name; }
};

class RefusedOptions : public ::testing::TestWithParam<BadOptions> {};

TEST_P(RefusedOptions, ExitWithStatusTwoAndSayWhy) {
  // Options that were wrongly accepted would leave the program serving; run_program then kills it
  // after 5 s and gives -1, which fails the check for 2.
  const auto result = test::run_program(test::serve_command(GetParam().args), "", 5s);
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find(GetParam().says), std::string::npos) << result.output;
}

// The cases match only a part of the message. In NamedTwice, sim:3 and sim:0x3 are spelled
// differently but mean the same address, so duplicates must be found by value, and the message
// must quote the second spelling.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedOptions,
    ::testing::Values(
        BadOptions{"SimulatedWithoutSimulate", {"--module", "sim:1"}, "needs --simulate"},
        BadOptions{"NamedTwice",
                   {"--simulate", "--module", "sim:3", "--module", "sim:0x3"},
                   "module \"sim:0x3\" is named twice"},
        BadOptions{"BadAddress", {"--module", "/dev/i2c-1:40"}, "from 1 to 31"},
        BadOptions{"BadListen", {"--listen", "localhost"}, "is not HOST:PORT"},
        BadOptions{"IntervalTooShort", {"--interval", "1"}, "--interval"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServeProgram, PortInUseEndsWithStatusOne) {
  TempFolder folder;
  ChildProcess first(test::serve_command({"--simulate", "--listen", "127.0.0.1:0"}),
                     {"", folder.file("log")});
  // The first process holds this port until the end of the test, so the second one cannot get it.
  const int port = listening_port(folder.file("log"), 5s);
  ASSERT_NE(port, 0);
  const auto second = test::run_program(
      test::serve_command({"--simulate", "--listen", "127.0.0.1:" + std::to_string(port)}), "", 5s);
  // Status 1 is for a failure to listen, apart from the 2 that refused options give.
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "qlm6610 serve: cannot listen on 127.0.0.1:" + std::to_string(port) +
                               ": Address already in use\n");
}

}  // namespace
}  // namespace qlm
