// The serve program under load on loopback, bounded in count and time: 100
// clients scraping in a loop, clients that send half a request and stall,
// garbage and oversized requests. Meanwhile a probe scrapes on fresh
// connections: it must be answered every time and in its normal time, the
// read loop must keep its interval, and the program's memory must not grow.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "exposition.h"
#include "raw_connection.h"
#include "serve_command.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScrapers = 100;
constexpr int kIntervalMs = 100;
// A round is 30 intervals long, enough to tell a late loop from a single late cycle.
constexpr auto kRound = 3s;
constexpr int kRounds = 3;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test is nested so that a preprocessor without it never
// has to parse the call.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Resident memory of a process in kB, from the VmRSS line of its status file. For "VmRSS: 5120 kB"
// the text after the 6 characters of the name goes to stol, which skips the blanks and stops at
// the unit. Gives -1 when there is no such line, as when the process has gone.
long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Probe {
  bool ok = false;
  std::chrono::microseconds latency{};
  // Stays at -1 when the scrape failed or the counter is not in the text.
  double cycles = -1;  // sim:1's read cycles
};

// Makes a new client each time, so the latency includes the connection and shows whether newcomers
// still get in.
Probe probe(int port) {
  Probe p;
  const auto start = Clock::now();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(5, 0);
  const auto res = client.Get("/metrics");
  // Taken before the status check and the parsing: a failed probe keeps its time, and the test's
  // own parsing is not counted.
  p.latency = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  if (!res || res->status != 200) return p;
  p.ok = true;
  const auto e = test::parse_exposition(res->body);
  p.cycles = e.value("qlm6610_read_cycles_total{bus=\"sim\",address=\"1\"}").value_or(-1);
  return p;
}

// Works on a copy, so the caller's order stays. With an even count it takes the upper of the two
// middle values: for 20 probes that is index 10. An empty list gives zero.
std::chrono::microseconds median(std::vector<std::chrono::microseconds> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? std::chrono::microseconds{} : v[v.size() / 2];
}

// The bad requests the abuser sends in turn, each on a fresh connection.
std::vector<std::string> bad_requests() {
  std::string many = "GET /metrics HTTP/1.1\r\n";
  for (int i = 0; i < 3000; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  // The first string is given its length because it contains zero bytes, which would otherwise end
  // it early. The POST announces 10000000 bytes of body but brings only 200000.
  return {
      std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11),
      "GET /" + std::string(100000, 'u') + " HTTP/1.1\r\n\r\n",
      many + "\r\n",
      "POST /metrics HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + std::string(200000, 'b'),
      "BREW /pot HTTP/1.1\r\n\r\n",
      "GET /metrics HTTP/1.1\r\nX: " + std::string(50000, 'h') + "\r\n\r\n",
  };
}

TEST(ServeUnderLoad, OthersAreAnsweredTheReadLoopKeepsItsIntervalMemoryStays) {
  test::TempFolder folder;
  test::ChildProcess serve(
      test::serve_command({"--simulate", "--module", "sim:1", "--module", "sim:2", "--module",
                           "sim:3", "--interval", std::to_string(kIntervalMs), "--listen",
                           "127.0.0.1:0"}),
      {"", folder.file("log")});
  const int port = test::listening_port(folder.file("log"), 5s);
  ASSERT_NE(port, 0) << test::read_file(folder.file("log"));

  // The probe's normal time, with nothing else going on.
  std::vector<std::chrono::microseconds> quiet;
  // These times are only printed next to those under load; the limits checked at the end are fixed
  // numbers.
  for (int i = 0; i < 20; ++i) {
    const Probe p = probe(port);
    ASSERT_TRUE(p.ok);
    quiet.push_back(p.latency);
  }

  // Shared by all load threads, hence atomic. Each loop looks at stop only between requests.
  std::atomic<bool> stop{false};
  std::atomic<long> scrapes{0}, scrape_failures{0}, bad_sent{0};
  std::atomic<long> stall_max_ms{0}, stalls{0};
  std::vector<std::thread> load;
  for (int i = 0; i < kScrapers; ++i)
    load.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      // Each scraper keeps its connection open between requests, so a hundred of them stay
      // occupied while the probes come in on new ones.
      client.set_keep_alive(true);
      client.set_connection_timeout(10, 0);
      client.set_read_timeout(10, 0);
      while (!stop) {
        const auto res = client.Get("/metrics");
        if (res && res->status == 200)
          ++scrapes;
        else
          ++scrape_failures;
      }
    });
  for (int i = 0; i < 2; ++i)
    load.emplace_back([&] {
      while (!stop) {
        test::RawConnection stalled(port);
        // Ends in the middle of a header line, so the server can only wait for more.
        stalled.send("GET /metrics HTTP/1.1\r\nHost: t\r\nUser-Agent: sta");
        const auto start = Clock::now();
        // A connection still open after 10 s is not counted as a stall, so a server that held them
        // all would leave stalls at 0 and fail the check below.
        if (!stalled.closed_within(10s)) continue;
        const long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        long seen = stall_max_ms.load();
        // Raises the shared maximum without a lock. A failed exchange loads the current value into
        // seen: with ms 2100 and another thread having just stored 2200, the loop ends and the
        // larger value stays.
        while (ms > seen && !stall_max_ms.compare_exchange_weak(seen, ms)) {
        }
        ++stalls;
      }
    });
  load.emplace_back([&] {
    const std::vector<std::string> requests = bad_requests();
    for (std::size_t n = 0; !stop; ++n) {
      test::RawConnection c(port);
      c.send(requests[n % requests.size()]);
      // Waiting for the server to close keeps the bad requests one at a time, with 5 s as the
      // limit for each.
      c.receive_until_closed(5s);
      ++bad_sent;
    }
  });

  std::vector<long> rss;
  std::vector<Probe> probes;
  std::vector<double> cycle_rates;  // read cycles per interval, per round
  for (int round = 0; round < kRounds; ++round) {
    const Probe first = probe(port);
    const auto round_start = Clock::now();
    Probe last = first;
    while (Clock::now() - round_start < kRound) {
      std::this_thread::sleep_for(50ms);
      last = probe(port);
      probes.push_back(last);
    }
    // The counter's rise is measured against the time that really passed: 30 cycles in 3000 ms at
    // 100 ms each give a rate of 1.
    const double elapsed_intervals =
        std::chrono::duration<double, std::milli>(Clock::now() - round_start).count() / kIntervalMs;
    // Without both end points there is no rate. The round is then left out, and the check that
    // there are kRounds rates fails.
    if (first.ok && last.ok)
      cycle_rates.push_back((last.cycles - first.cycles) / elapsed_intervals);
    rss.push_back(rss_kib(serve.pid()));
  }
  stop = true;
  // Joining comes before the results are read, so the counters are final. It can take up to 10 s,
  // the longest wait of a stalled connection.
  for (std::thread& t : load) t.join();

  std::vector<std::chrono::microseconds> loaded;
  long failed = 0;
  for (const Probe& p : probes) {
    if (!p.ok) ++failed;
    loaded.push_back(p.latency);
  }
  const auto slowest = *std::max_element(loaded.begin(), loaded.end());
  std::cout << "probe median quiet " << median(quiet).count() << " us, under load "
            << median(loaded).count() << " us, slowest " << slowest.count() << " us; "
            << probes.size() << " probes, " << scrapes << " scrapes by the load ("
            << scrape_failures << " failed), " << bad_sent << " bad requests, " << stalls
            << " stalls cut off after at most " << stall_max_ms << " ms; read cycles per interval";
  for (double r : cycle_rates) std::cout << ' ' << r;
  std::cout << "; RSS kB";
  for (long r : rss) std::cout << ' ' << r;
  std::cout << std::endl;

  EXPECT_EQ(failed, 0);
  EXPECT_LT(median(loaded), 250ms);
  EXPECT_LT(slowest, 2s);
  EXPECT_GT(scrapes, 1000);
  EXPECT_EQ(scrape_failures, 0);
  EXPECT_GT(bad_sent, 10);
  // Stalled halves are cut off at the read timeout (2 s), not held.
  EXPECT_GT(stalls, 0);
  // Leaves room above the timeout for a busy machine.
  EXPECT_LE(stall_max_ms, 5000);
  ASSERT_EQ(cycle_rates.size(), static_cast<std::size_t>(kRounds));
  for (double r : cycle_rates) {
    // Over a round of 30 intervals these bounds allow about 26 to 33 cycles, so a cycle cut off at
    // either end does no harm.
    EXPECT_GT(r, 0.85) << "the read loop fell behind its interval";
    EXPECT_LT(r, 1.1);
  }
  // AddressSanitizer holds freed memory back for a while, so resident memory grows under it
  // without a leak.
  if (!kSanitized) {
    // After the first round has grown the workers' buffers, nothing more.
    EXPECT_LT(rss.back() - rss.front(), 2048) << "kB";
  }

  // After all that load the program must still end on request, with status 0.
  serve.signal(SIGTERM);
  EXPECT_EQ(serve.wait_for_exit(5s), 0) << test::read_file(folder.file("log"));
}

}  // namespace
}  // namespace qlm
