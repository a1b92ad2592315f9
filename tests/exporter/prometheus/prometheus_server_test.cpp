// A real Prometheus server, started here on loopback with a folder of its own,
// scrapes the exporter once a second; its query API must then give each
// port's voltage of each module as a reading of the same module gives it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "child_process.h"
#include "exporter.h"
#include "frozen_sim.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;

// Addresses with a gap, so that a mix-up of address and position in the list would show.
const std::vector<int> kAddresses{1, 2, 5};

// The port is put in at run time because the exporter listens on one picked by the system.
std::string prometheus_config(int exporter_port) {
  return "global:\n"
         "  scrape_interval: 1s\n"
         "  evaluation_interval: 1s\n"
         "scrape_configs:\n"
         "  - job_name: qlm6610\n"
         "    scrape_interval: 1s\n"
         "    static_configs:\n"
         "      - targets: ['127.0.0.1:" +
         std::to_string(exporter_port) + "']\n";
}

// The result vector of an instant query, or an empty array.
nlohmann::json query(httplib::Client& prometheus, const std::string& expression) {
  // Passing the expression as a parameter lets the client encode the spaces and parentheses of the
  // longer queries.
  const auto res =
      prometheus.Get("/api/v1/query", httplib::Params{{"query", expression}}, httplib::Headers{});
  // While Prometheus is still starting the connection fails; an empty array lets the caller treat
  // that like a series that has not arrived yet and ask again.
  if (!res || res->status != 200) return nlohmann::json::array();
  // The last argument turns exceptions off, so a body that is not JSON comes back as discarded.
  const auto body = nlohmann::json::parse(res->body, nullptr, false);
  if (body.is_discarded() || body.value("status", "") != "success") return nlohmann::json::array();
  return body["data"]["result"];
}

TEST(PrometheusServer, QueriesGiveEachPortsVoltageAsTheModuleReadsIt) {
  if (!test::on_path("prometheus")) GTEST_SKIP() << "prometheus is not installed";

  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  // Several read cycles fit between two scrapes, so the values are there soon after the start.
  config.interval = 200ms;
  config.modules = test::frozen_sources(kAddresses);
  Exporter exporter(std::move(config));
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;

  test::TempFolder folder;
  test::write_file(folder.file("prometheus.yml"), prometheus_config(exporter.port()));
  // Prometheus gets its port on the command line, so it has to be chosen before the start; 0 means
  // that none was found.
  const int web_port = test::free_port();
  ASSERT_NE(web_port, 0);
  test::ChildProcess prometheus(
      {"prometheus", "--config.file=" + folder.file("prometheus.yml"),
       "--storage.tsdb.path=" + folder.file("data"),
       "--web.listen-address=127.0.0.1:" + std::to_string(web_port), "--log.level=warn"},
      {"", folder.file("prometheus.log")});
  ASSERT_TRUE(prometheus.started());

  httplib::Client client("127.0.0.1", web_port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(5, 0);
  // One series per port of each module; with three addresses that is 3 x kPortCount.
  const std::size_t wanted = kAddresses.size() * kPortCount;
  nlohmann::json series = nlohmann::json::array();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Ends as soon as every series is there. The 60 s are only the limit for a slow start, and the
  // size check after the loop tells the two ways out apart.
  while (series.size() < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(250ms);
    // A zero wait only asks whether the server has ended, for example over a bad configuration.
    // The test then fails at once with the log instead of polling until the deadline.
    ASSERT_FALSE(prometheus.wait_for_exit(0ms)) << test::read_file(folder.file("prometheus.log"));
    series = query(client, "qlm6610_port_voltage_volts");
  }
  ASSERT_EQ(series.size(), wanted) << series.dump() << "\n"
                                   << test::read_file(folder.file("prometheus.log"));

  std::map<std::pair<int, int>, double> scraped;  // (address, port) -> volts
  for (const auto& s : series) {
    const auto& labels = s["metric"];
    EXPECT_EQ(labels["bus"], "sim");
    EXPECT_EQ(labels["job"], "qlm6610");
    const int address = std::stoi(labels["address"].get<std::string>());
    const int port = std::stoi(labels["port"].get<std::string>());
    // Prometheus gives a sample as a pair of time and value, with the value as text, hence index 1
    // and the conversion.
    scraped[{address, port}] = std::strtod(s["value"][1].get<std::string>().c_str(), nullptr);
  }
  for (const int address : kAddresses) {
    // Reads the module again, apart from the exporter. The exact comparison needs the simulation
    // to give the same values at this later moment.
    const ChipDecode direct = decode(test::direct_reading(address));
    for (const PortDecode& p : direct.ports) {
      // Decoded ports count from 0 and labels from 1: port 0 is found under the label "1".
      const auto it = scraped.find({address, p.port + 1});
      // Must stop the test here, since the next check dereferences the iterator.
      ASSERT_NE(it, scraped.end()) << "address " << address << " port " << p.port + 1;
      // Exact: the text form reads back as the same double on both sides.
      EXPECT_EQ(it->second, p.volts_running) << "address " << address << " port " << p.port + 1;
    }
  }
  const auto up = query(client, "qlm6610_up");
  ASSERT_EQ(up.size(), kAddresses.size());
  for (const auto& s : up) EXPECT_EQ(s["value"][1], "1");

  // The module's power is the sum of its ports' as Prometheus adds them up.
  const auto module_watts = query(client, "qlm6610_module_power_watts");
  // Summing by address drops the other labels, so one series per module is left to set against the
  // module's own gauge.
  const auto summed = query(client, "sum by (address) (qlm6610_port_power_watts)");
  ASSERT_EQ(module_watts.size(), kAddresses.size()) << module_watts.dump();
  ASSERT_EQ(summed.size(), kAddresses.size()) << summed.dump();
  std::map<std::string, double> sums;
  for (const auto& s : summed)
    sums[s["metric"]["address"].get<std::string>()] = std::strtod(s["value"][1].get<std::string>().c_str(), nullptr);
  for (const auto& s : module_watts) {
    const std::string address = s["metric"]["address"].get<std::string>();
    const double watts = std::strtod(s["value"][1].get<std::string>().c_str(), nullptr);
    EXPECT_EQ(watts, module_power_watts(decode(test::direct_reading(std::stoi(address))))) << address;
    // A tolerance here, unlike the exact check above: floating-point sums can differ in their last
    // digits with the order of adding. An address missing from the sums would count as 0.
    EXPECT_NEAR(watts, sums[address], 1e-9) << address;
  }
}

}  // namespace
}  // namespace qlm
