// Cost of one byte read through the HID backend (hidapi on hidraw) against the
// kernel's path (hid-cp2112 and i2c-dev, through the i2c-dev backend) on the
// same emulated CP2112, in the same run. Rounds alternate which path goes
// first, so that drift of the emulated machine hits both; each path opens and
// closes its backend outside the timed reads (they lock each other out).
// Beside them, paths that show what the backend's cost is made of, each the
// same reports (write-read request, status request and its answer, read
// request and its answer) with no checks and no bookkeeping:
// - the bare exchange, through the same hidapi calls: each answer is a wait in
//   poll with a bound (the answer timeout), then a read;
// - the same and the look for an answer more than asked for (a poll that
//   does not wait) at the end: the floor of any backend on hidapi that keeps
//   a doubled answer from being taken as a value;
// - the same reports with unbounded waits (a blocking read on the hidraw
//   node): what the bound on each wait costs, which no backend can leave out
//   (a bridge that stops answering would hang the program);
// - bounded by a timer instead (a wait in poll without a timeout on the node
//   and on a timer fd that fires every answer timeout): what a bound that is
//   not set up for each wait would cost. hidapi does not hand out its node, so
//   a backend on hidapi cannot wait this way.
// Beside them, what one system call, one steady_clock reading and one look
// for a queued answer cost in this machine.
// Usage: hid_read_cost [LABEL]
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hid_adapter.h"
#include "hid_port.h"
#include "linux_i2c_adapter.h"
#include "plugged_bridge.h"

namespace {

// Many short rounds: each round's two paths run next to each other, so that
// the ratio within a round holds up on a busy host, where the machine's speed
// changes from one second to the next.
constexpr int kRounds = 41;
constexpr int kReadsPerRound = 200;

using Clock = std::chrono::steady_clock;


// ns per read, or a negative value when the backend could not open or a read failed.
double time_reads(qlm::AdapterControl& link) {
  int32_t count = 0;
  std::string names;
  link.ListFreeDevices(1, count, names);
  if (count != 1 || link.OpenDeviceByName(names) != 0) return -1;
  const int16_t address = qlm::vm::PluggedBridge::kChip << 1;
  int failures = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kReadsPerRound; ++i) {
    int16_t data = 0;
    failures += link.MiscCommand(qlm::kMiscByteRead, address, static_cast<int16_t>(i & 0x7F), data) != 0;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kReadsPerRound;
  link.CloseDevices();
  return failures ? -1 : ns;
}

// ns per call of `f`, over many calls.
template <typename F>
double ns_per_call(F f) {
  constexpr int kCalls = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
}

constexpr int kAnswerTimeoutMs = 100;  // the backend's

// The reports of one byte read and the checks that its answers came, over a
// port that writes reports and waits for each answer in its own way.
template <typename Port>
double time_exchanges(Port& port) {
  const uint8_t address8 = qlm::vm::PluggedBridge::kChip << 1;
  int failures = 0;
  uint8_t answer[65];
  const auto start = Clock::now();
  for (int i = 0; i < kReadsPerRound; ++i) {
    const uint8_t request[] = {0x11, address8, 0x00, 0x01, 0x01, static_cast<uint8_t>(i & 0x7F)};
    const uint8_t status[] = {0x15, 0x01};
    const uint8_t force[] = {0x12, 0x00, 0x01};
    failures += !port.write(request);
    failures += !port.write(status);
    failures += port.answer(answer) < 7 || answer[0] != 0x16 || answer[1] != 0x02;
    failures += !port.write(force);
    failures += port.answer(answer) < 4 || answer[0] != 0x13 || answer[2] != 1;
    failures += !port.nothing_more(answer);
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kReadsPerRound;
  return failures ? -1 : ns;
}

// Through hidapi, as the backend: a wait in poll with a bound for each answer.
struct HidapiExchange {
  qlm::hid::HidPort& port;
  bool look;  // for an answer more than asked for, at the end
  bool write(std::span<const uint8_t> r) { return port.write(r) == static_cast<int>(r.size()); }
  int answer(std::span<uint8_t> into) { return port.read(into, kAnswerTimeoutMs); }
  bool nothing_more(std::span<uint8_t> into) { return !look || port.read(into, 0) == 0; }
};

// On the hidraw node itself, which hidapi keeps to itself.
class NodeExchange {
 public:
  enum class Wait { kUnbounded, kTimerFd };
  NodeExchange(const std::string& node, Wait wait) : wait_(wait) {
    fd_ = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (wait_ == Wait::kTimerFd) {
      timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
      itimerspec every{};
      every.it_interval.tv_nsec = every.it_value.tv_nsec = kAnswerTimeoutMs * 1000000L;
      if (timer_ < 0 || ::timerfd_settime(timer_, 0, &every, nullptr) != 0) close_all();
    }
  }
  ~NodeExchange() { close_all(); }
  bool ok() const { return fd_ >= 0; }
  bool write(std::span<const uint8_t> r) { return ::write(fd_, r.data(), r.size()) == static_cast<ssize_t>(r.size()); }
  int answer(std::span<uint8_t> into) {
    if (wait_ == Wait::kTimerFd) {
      // A tick of the timer is no answer yet; the second tick in one wait
      // gives up (after at most two answer timeouts).
      pollfd p[2] = {{fd_, POLLIN, 0}, {timer_, POLLIN, 0}};
      for (int ticks = 0; !(p[0].revents & POLLIN); ) {
        if (::poll(p, 2, -1) <= 0) return -1;
        uint64_t expired = 0;
        if ((p[1].revents & POLLIN) && ::read(timer_, &expired, sizeof expired) > 0 && ++ticks == 2) return 0;
      }
    }
    return static_cast<int>(::read(fd_, into.data(), into.size()));
  }
  bool nothing_more(std::span<uint8_t>) { return true; }

 private:
  void close_all() {
    if (fd_ >= 0) ::close(fd_);
    if (timer_ >= 0) ::close(timer_);
    fd_ = timer_ = -1;
  }
  Wait wait_;
  int fd_ = -1;
  int timer_ = -1;
};

// ns per read of the bare report exchange, or a negative value when it
// could not open the node or an answer was not the expected one.
double time_bare_reads(qlm::hid::HidSystem& system, const std::string& hidraw, bool look) {
  std::string error;
  const std::unique_ptr<qlm::hid::HidPort> port = system.open(hidraw, error);
  if (!port) return -1;
  HidapiExchange exchange{*port, look};
  return time_exchanges(exchange);
}

double time_node_reads(const std::string& hidraw, NodeExchange::Wait wait) {
  NodeExchange exchange(hidraw, wait);
  return exchange.ok() ? time_exchanges(exchange) : -1;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  const char* label = argc > 1 ? argv[1] : "this build";
  qlm::vm::PluggedBridge bridge(qlm::vm::BridgeKind::kCp2112, "VMBENCH1");
  if (!bridge.ready() || bridge.i2c_bus() < 0) {
    std::fprintf(stderr, "hid_read_cost: %s\n", bridge.ready() ? "no kernel adapter" : bridge.error().c_str());
    return 1;
  }
  qlm::HidSettings hid_settings;
  hid_settings.bridge = bridge.serial();
  hid_settings.notices = [](const qlm::AdapterNotice&) {};
  auto hid = qlm::make_hid_adapter(hid_settings);
  qlm::LinuxI2cSettings kernel_settings;
  kernel_settings.bus = bridge.i2c_node();
  std::string error;
  if (!qlm::resolve_bus(kernel_settings, error)) {
    std::fprintf(stderr, "hid_read_cost: %s\n", error.c_str());
    return 1;
  }
  auto kernel = qlm::make_linux_i2c_adapter(kernel_settings);
  const std::unique_ptr<qlm::hid::HidSystem> system = qlm::hid::make_hid_system();

  // Each round runs every path once, in a rotating order.
  using Wait = NodeExchange::Wait;
  const std::string node = bridge.hidraw();
  const struct {
    const char* name;
    std::function<double()> run;
  } paths[] = {
      {"HID backend via hidapi", [&] { return time_reads(*hid); }},
      {"hid-cp2112 + i2c-dev", [&] { return time_reads(*kernel); }},
      {"bare exchange via hidapi", [&] { return time_bare_reads(*system, node, false); }},
      {"bare exchange and the look", [&] { return time_bare_reads(*system, node, true); }},
      {"unbounded waits on the node", [&] { return time_node_reads(node, Wait::kUnbounded); }},
      {"waits bounded by a timer fd", [&] { return time_node_reads(node, Wait::kTimerFd); }},
  };
  constexpr std::size_t kPaths = std::size(paths);
  constexpr std::size_t kBackend = 0, kKernel = 1, kBare = 2, kBareLook = 3;
  for (const auto& path : paths) path.run();  // warm every path
  std::vector<double> ns[kPaths], to_kernel[kPaths], backend_to_bare, backend_to_floor;
  for (int r = 0; r < kRounds; ++r) {
    double t[kPaths] = {};
    for (std::size_t i = 0; i < kPaths; ++i) {
      const std::size_t p = (r + i) % kPaths;
      t[p] = paths[p].run();
      if (t[p] < 0) {
        std::fprintf(stderr, "hid_read_cost: round %d: %s failed\n", r, paths[p].name);
        return 1;
      }
      ns[p].push_back(t[p]);
    }
    for (std::size_t p = 0; p < kPaths; ++p) to_kernel[p].push_back(t[p] / t[kKernel]);
    backend_to_bare.push_back(t[kBackend] / t[kBare]);
    backend_to_floor.push_back(t[kBackend] / t[kBareLook]);
  }
  const auto spread = [](const std::vector<double>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", quantile(v, 0.5), quantile(v, 0.25), quantile(v, 0.75));
    return std::string(text);
  };
  std::printf("HID read cost per byte, %s (%d rounds of %d reads, medians): HID backend via hidapi %.0f ns, "
              "hid-cp2112 + i2c-dev %.0f ns, bare report exchange via hidapi %.0f ns\n",
              label, kRounds, kReadsPerRound, quantile(ns[kBackend], 0.5), quantile(ns[kKernel], 0.5),
              quantile(ns[kBare], 0.5));
  std::printf("HID read cost, %s: ratios within a round (median, quartiles): backend/kernel %s (goal at most 1.1), "
              "bare/kernel %s, backend/bare %s\n",
              label, spread(to_kernel[kBackend]).c_str(), spread(to_kernel[kBare]).c_str(),
              spread(backend_to_bare).c_str());
  std::printf("HID read cost, %s: against the kernel's path:", label);
  for (std::size_t p = 0; p < kPaths; ++p)
    if (p != kKernel) std::printf("%s %s %s", p ? ";" : "", paths[p].name, spread(to_kernel[p]).c_str());
  std::printf("; backend/(bare exchange and the look) %s\n", spread(backend_to_floor).c_str());
  const double call = ns_per_call([] { ::syscall(SYS_getppid); });
  volatile long sink = 0;
  const double clock = ns_per_call([&] { sink = sink + Clock::now().time_since_epoch().count(); });
  double look = -1;
  {
    std::string error;
    const std::unique_ptr<qlm::hid::HidPort> port = system->open(node, error);
    uint8_t scratch[65];
    if (port) look = ns_per_call([&] { port->read(scratch, 0); });
  }
  std::printf("In this machine: one system call %.0f ns, one steady_clock reading %.0f ns, one look for a queued "
              "answer (none queued) %.0f ns\n", call, clock, look);
  return 0;
}
