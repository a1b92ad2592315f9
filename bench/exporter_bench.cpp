// The exporter with 16 simulated modules. Goals: the median latency of a
// /metrics scrape at most 1.5 times that of a static file of the same size
// served by the same HTTP library; the serve program's CPU under 1 % of one
// core while it reads 16 modules once a second and is scraped once a second.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "exporter.h"
#include "metrics_text.h"
#include "module_backend.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kModules = 16;

std::vector<qlm::ModuleAddress> simulated_modules() {
  std::vector<qlm::ModuleAddress> modules;
  for (int a = 1; a <= kModules; ++a) modules.push_back({true, "", a});
  return modules;
}

double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double scrape_median_us = 0, static_median_us = 0;

// Scrapes `path` over one keep-alive client, each iteration one request.
void scrape_loop(benchmark::State& state, int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_decompress(false);
  std::vector<double> latencies;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto res = client.Get(path.c_str());
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!res || res->status != 200) {
      state.SkipWithError("scrape failed");
      break;
    }
    bytes = res->body.size();
  }
  state.counters["median_us"] = median_us(latencies);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}

struct RunningExporter {
  std::unique_ptr<qlm::Exporter> exporter;
  RunningExporter() {
    qlm::ExporterConfig config;
    config.listen = {"127.0.0.1", 0};
    config.interval = 1000ms;
    config.modules = qlm::module_sources(simulated_modules(), {});
    exporter = std::make_unique<qlm::Exporter>(std::move(config));
    std::string error;
    if (!exporter->start(error)) throw std::runtime_error(error);
    std::this_thread::sleep_for(200ms);  // the first round is in
  }
};

void BM_ScrapeExporter(benchmark::State& state) {
  RunningExporter running;
  scrape_loop(state, running.exporter->port(), "/metrics");
  scrape_median_us = state.counters["median_us"];
}
BENCHMARK(BM_ScrapeExporter)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The exposition text of 16 modules, formatted anew (a scrape formats only
// when a module's reading changed since the last one).
void BM_FormatMetricsText(benchmark::State& state) {
  qlm::ModulePoller poller(qlm::module_sources(simulated_modules(), {}), 1000ms, {});
  poller.poll_round();
  const std::vector<qlm::ModuleSnapshot> snapshots = poller.snapshots();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = qlm::metrics_text(snapshots);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_FormatMetricsText)->Unit(benchmark::kMicrosecond);

// The same bytes from a file, by a plain server of the same library with the
// same connection settings (no delay of small writes, up to 10 requests per
// connection).
void BM_ScrapeStaticFile(benchmark::State& state) {
  RunningExporter running;
  const std::string text = *running.exporter->metrics();
  running.exporter->stop();
  const auto folder =
      std::filesystem::temp_directory_path() / ("qlm-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "metrics.txt", std::ios::binary) << text;

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(8); };
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(10);
  server.set_mount_point("/", folder.string());
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);
  scrape_loop(state, port, "/metrics.txt");
  static_median_us = state.counters["median_us"];
  server.stop();
  serving.join();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScrapeStaticFile)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// utime + stime of a process, seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string f;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoul(f);
    if (i == 15) stime = std::stoul(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The serve program itself, 16 simulated modules at 1 s, scraped once a
// second (as by a Prometheus with a 1 s scrape interval), for `state.range(0)` s.
void BM_ServeProgramCpu(benchmark::State& state) {
  const auto log =
      std::filesystem::temp_directory_path() / ("qlm-bench-serve-" + std::to_string(getpid()));
  std::vector<std::string> argv{QLM_SERVE_BINARY};
  if (std::string(QLM_SERVE_SUBCOMMAND) != "") argv.push_back(QLM_SERVE_SUBCOMMAND);
  argv.insert(argv.end(), {"--simulate", "--listen", "127.0.0.1:0"});
  for (int a = 1; a <= kModules; ++a)
    argv.insert(argv.end(), {"--module", "sim:" + std::to_string(a)});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!std::freopen(log.c_str(), "w", stderr)) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  int port = 0;
  const std::regex line("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    if (std::regex_search(s, m, line)) port = std::stoi(m[1]);
  }
  for (auto _ : state) {
    if (port == 0) {
      state.SkipWithError("the serve program did not start");
      break;
    }
    std::this_thread::sleep_for(1500ms);  // past start-up
    httplib::Client client("127.0.0.1", port);
    const double cpu_before = cpu_seconds(pid);
    const auto start = Clock::now();
    for (int s = 0; s < state.range(0); ++s) {
      client.Get("/metrics");
      std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_percent_of_a_core"] = 100.0 * (cpu_seconds(pid) - cpu_before) / wall;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove(log);
}
BENCHMARK(BM_ServeProgramCpu)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scrape_median_us > 0 && static_median_us > 0)
    std::printf("median scrape %.1f us, static file %.1f us: ratio %.2f (goal <= 1.5)\n",
                scrape_median_us, static_median_us, scrape_median_us / static_median_us);
  return 0;
}
