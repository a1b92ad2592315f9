// Scrape latency of a serve program while other clients hold connections:
// IDLE connections that send nothing and SLOW ones that trickle a request
// head a byte a second, all from one other address (127.0.0.2, another
// machine as the server sees it). Starts the program (its log names the
// port), holds the connections, scrapes /metrics from 127.0.0.1 on a fresh
// connection every 200 ms for SECONDS and prints how many were answered
// within 1 s and the latencies. Closed held connections are opened again.
// Usage: bench_scrape_held IDLE SLOW SECONDS PROGRAM [ARGS...]
//   e.g. bench_scrape_held 0 512 30 qlm6610 --simulate serve --listen 127.0.0.1:0
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A single thread does all the work: main spawns the program with its stderr sent to a temporary
// file, polls that file for the port, opens the held connections, then alternates trickled bytes
// with scrapes until the time is up. The percentiles are taken over answered scrapes alone, since
// a failed one counts as an attempt but adds no latency. They therefore mean little without the
// answered count printed beside them.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// `source` the loopback address to connect from, or nothing for any.
int connect_to(int port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One scrape on a fresh connection; its time, or nothing when no whole
// answer came within `limit`.
double scrape_ms(int port, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  const int fd = connect_to(port);
  if (fd < 0) return -1;
  // "Connection: close" asks the server to end the stream after its answer, which is how the loop
  // below learns that the answer is over; it parses no length.
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[65536];
  for (;;) {
    // Recomputed from the start before every wait, so an answer in pieces cannot stretch the
    // limit: with 5000 ms allowed and 1200 ms gone, poll waits 3800 ms at most. Leaving at zero or
    // below also keeps a negative timeout, which means no limit, away from poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Clock::now());
    if (left <= 0ms) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const bool whole = answer.rfind("HTTP/1.1 200", 0) == 0 && answer.find("qlm6610_up") != std::string::npos;
  return whole ? ms : -1;
}

// Rereads the log from its beginning every 20 ms while the child writes it. Returns 0 if the
// marker does not appear within 5 s.
int port_from_log(const std::string& path) {
  const auto deadline = Clock::now() + 5s;
  const std::string marker = "listening on http://127.0.0.1:";
  while (Clock::now() < deadline) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    if (const auto at = log.find(marker); at != std::string::npos)
      return std::atoi(log.c_str() + at + marker.size());
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: bench_scrape_held IDLE SLOW SECONDS PROGRAM [ARGS...]\n";
    return 2;
  }
  const int idle = std::atoi(argv[1]), slow = std::atoi(argv[2]), seconds = std::atoi(argv[3]);
  char log_template[] = "/tmp/bench-scrape-XXXXXX";
  const int log_fd = ::mkstemp(log_template);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[4], &actions, nullptr, argv + 4, environ) != 0) return 1;
  const int port = port_from_log(log_template);
  if (port == 0) {
    std::cerr << "the program named no port\n";
    ::kill(pid, SIGKILL);
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  constexpr const char* kHolder = "127.0.0.2";
  std::vector<int> held;
  for (int i = 0; i < idle; ++i) held.push_back(connect_to(port, kHolder));
  std::vector<int> trickling;
  for (int i = 0; i < slow; ++i) trickling.push_back(connect_to(port, kHolder));
  int reopened = 0;
  const std::string head = "GET /metrics HTTP/1.1\r\nHost: b\r\nX-Slow: ";
  const auto start = Clock::now();
  auto next_byte = start;
  std::size_t at = 0;
  std::vector<double> latencies;
  int answered_in_time = 0, scrapes = 0;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    if (Clock::now() >= next_byte) {
      const char byte = at < head.size() ? head[at] : 'z';
      for (int& fd : trickling)
        if (fd < 0 || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
          // Closed by the server: a new one takes its place, as a client
          // that means to hold the slots would.
          if (fd >= 0) ::close(fd);
          fd = connect_to(port, kHolder);
          ++reopened;
        }
      ++at;
      next_byte += 1s;
    }
    const double ms = scrape_ms(port, 5000ms);
    ++scrapes;
    if (ms >= 0) latencies.push_back(ms);
    if (ms >= 0 && ms <= 1000) ++answered_in_time;
    std::this_thread::sleep_for(200ms);
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies.empty() ? -1 : latencies[std::min(latencies.size() - 1,
                                                       static_cast<std::size_t>(p * latencies.size()))];
  };
  std::cout << idle << " idle + " << slow << " slow connections: " << answered_in_time << " of "
            << scrapes << " scrapes answered within 1 s; latency ms median " << pct(0.5) << ", p99 "
            << pct(0.99) << ", max " << (latencies.empty() ? -1 : latencies.back())
            << "; slow connections opened again " << reopened << '\n';
  for (int fd : held)
    if (fd >= 0) ::close(fd);
  for (int fd : trickling)
    if (fd >= 0) ::close(fd);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::unlink(log_template);
  return 0;
}
