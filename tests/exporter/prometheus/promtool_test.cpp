// Prometheus' own checker, promtool, on the exposition text: of one module,
// of several, with modules that are down, and as the serve program answers it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <thread>

#include "child_process.h"
#include "frozen_sim.h"
#include "metrics_text.h"
#include "module_poller.h"
#include "serve_command.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;

void expect_promtool_accepts(const std::string& text) {
  if (!test::on_path("promtool")) GTEST_SKIP() << "promtool is not installed (Debian: prometheus)";
  const auto result = test::run_program({"promtool", "check", "metrics"}, text, 30s);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
}

// The snapshots of a read loop over `sources` after two rounds.
std::vector<ModuleSnapshot> polled(std::vector<ModuleSource> sources) {
  ModulePoller poller(std::move(sources), 1000ms, {});
  poller.poll_round();
  poller.poll_round();
  return poller.snapshots();
}

// A bus with no chip at `address`.
ModuleSource empty_bus(const std::string& bus, int address) {
  ModuleSource s;
  s.bus = bus;
  s.address = address;
  s.link_key = "bus:" + bus;
  s.make_link = [](std::ostream& messages) -> std::unique_ptr<AdapterControl> {
    messages << "no such bus\n";
    return std::make_unique<SimulatedModule>(test::frozen_options(31));
  };
  return s;
}

TEST(Promtool, AcceptsOneModule) {
  const std::string text = metrics_text(polled(test::frozen_sources({1})));
  // The power gauges are in what promtool checks, one series per port and the module's.
  for (int port = 1; port <= kPortCount; ++port)
    EXPECT_NE(text.find("qlm6610_port_power_watts{bus=\"sim\",address=\"1\",port=\"" +
                        std::to_string(port) + "\"} "),
              std::string::npos)
        << port;
  EXPECT_NE(text.find("qlm6610_module_power_watts{bus=\"sim\",address=\"1\"} "), std::string::npos);
  expect_promtool_accepts(text);
}

TEST(Promtool, AcceptsSeveralModules) {
  expect_promtool_accepts(metrics_text(polled(test::frozen_sources({1, 2, 3, 31}))));
}

TEST(Promtool, AcceptsModulesThatAreDown) {
  std::vector<ModuleSource> sources = test::frozen_sources({1, 2});
  sources.push_back(empty_bus("/dev/i2c-7", 4));  // nothing answers at 4
  std::vector<ModuleSnapshot> snapshots = polled(std::move(sources));
  // A module that was read before and is down now.
  snapshots[1].up = false;
  expect_promtool_accepts(metrics_text(snapshots));
}

TEST(Promtool, AcceptsWhatTheServeProgramAnswers) {
  if (!test::on_path("promtool")) GTEST_SKIP() << "promtool is not installed (Debian: prometheus)";
  test::TempFolder folder;
  test::ChildProcess serve(test::serve_command({"--simulate", "--module", "sim:1", "--module",
                                                "sim:9", "--module", "/dev/i2c-nonexistent:2",
                                                "--listen", "127.0.0.1:0", "--interval", "100"}),
                           {"", folder.file("log")});
  const int port = test::listening_port(folder.file("log"), 5s);
  ASSERT_NE(port, 0) << test::read_file(folder.file("log"));
  // Until every module has had its first read cycle: the down one is
  // reported down, the simulated ones up.
  httplib::Client client("127.0.0.1", port);
  httplib::Result res = client.Get("/metrics");
  const auto every_module_read = [&res] {
    return res && res->status == 200 &&
           res->body.find("qlm6610_up{bus=\"/dev/i2c-nonexistent\",address=\"2\"} 0") !=
               std::string::npos &&
           res->body.find("qlm6610_up{bus=\"sim\",address=\"1\"} 1") != std::string::npos &&
           res->body.find("qlm6610_up{bus=\"sim\",address=\"9\"} 1") != std::string::npos;
  };
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       !every_module_read() && std::chrono::steady_clock::now() < deadline;)
    res = client.Get("/metrics");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("qlm6610_up{bus=\"/dev/i2c-nonexistent\",address=\"2\"} 0"),
            std::string::npos);
  EXPECT_NE(res->body.find("qlm6610_up{bus=\"sim\",address=\"9\"} 1"), std::string::npos);
  expect_promtool_accepts(res->body);
  serve.signal(SIGTERM);
  EXPECT_EQ(serve.wait_for_exit(3s), 0);
}

}  // namespace
}  // namespace qlm
