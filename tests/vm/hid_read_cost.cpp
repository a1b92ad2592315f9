// Cost of one byte read through the HID backend (hidapi on hidraw) against the
// kernel's path (hid-cp2112 and i2c-dev, through the i2c-dev backend) on the
// same emulated CP2112, in the same run. Rounds alternate which path goes
// first, so that drift of the emulated machine hits both; each path opens and
// closes its backend outside the timed reads (they lock each other out).
// A third path is the floor of any user-space backend of this protocol: the
// same reports through the same hidapi calls (write-read request, status
// request and its answer, read request and its answer) with no checks and
// no bookkeeping; what the backend costs beyond it is its own doing, what the
// floor costs beyond the kernel's path is user space's.
// Beside them, what one system call and one clock reading cost in this
// machine: user space pays a system call for each report it writes, each
// wait for an answer and each answer it reads, where the kernel's driver
// makes one call (the ioctl) for the whole transfer.
// Usage: hid_read_cost [LABEL]
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// ns per read of the bare report exchange, or a negative value when it
// could not open the node or an answer was not the expected one.
double time_bare_reads(qlm::hid::HidSystem& system, const std::string& hidraw) {
  std::string error;
  const std::unique_ptr<qlm::hid::HidPort> port = system.open(hidraw, error);
  if (!port) return -1;
  const uint8_t address8 = qlm::vm::PluggedBridge::kChip << 1;
  int failures = 0;
  uint8_t answer[64];
  const auto start = Clock::now();
  for (int i = 0; i < kReadsPerRound; ++i) {
    const uint8_t request[] = {0x11, address8, 0x00, 0x01, 0x01, static_cast<uint8_t>(i & 0x7F)};
    const uint8_t status[] = {0x15, 0x01};
    const uint8_t force[] = {0x12, 0x00, 0x01};
    port->write(request);
    port->write(status);
    failures += port->read(answer, 100) < 7 || answer[0] != 0x16 || answer[1] != 0x02;
    port->write(force);
    failures += port->read(answer, 100) < 4 || answer[0] != 0x13 || answer[2] != 1;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kReadsPerRound;
  return failures ? -1 : ns;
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

  // Each round runs the three paths next to each other, in a rotating order.
  const std::function<double()> paths[] = {[&] { return time_reads(*hid); }, [&] { return time_reads(*kernel); },
                                           [&] { return time_bare_reads(*system, bridge.hidraw()); }};
  const char* names[] = {"the HID backend", "i2c-dev", "the bare exchange"};
  for (const auto& path : paths) path();  // warm every path
  std::vector<double> ns[3], backend_to_kernel, bare_to_kernel, backend_to_bare;
  for (int r = 0; r < kRounds; ++r) {
    double t[3] = {};
    for (int i = 0; i < 3; ++i) {
      const int p = (r + i) % 3;
      t[p] = paths[p]();
      if (t[p] < 0) {
        std::fprintf(stderr, "hid_read_cost: round %d: %s failed\n", r, names[p]);
        return 1;
      }
      ns[p].push_back(t[p]);
    }
    backend_to_kernel.push_back(t[0] / t[1]);
    bare_to_kernel.push_back(t[2] / t[1]);
    backend_to_bare.push_back(t[0] / t[2]);
  }
  std::printf("HID read cost per byte, %s (%d rounds of %d reads, medians): HID backend via hidapi %.0f ns, "
              "hid-cp2112 + i2c-dev %.0f ns, bare report exchange via hidapi %.0f ns\n",
              label, kRounds, kReadsPerRound, quantile(ns[0], 0.5), quantile(ns[1], 0.5), quantile(ns[2], 0.5));
  std::printf("HID read cost, %s: ratios within a round (median, quartiles): backend/kernel %.3f (%.3f-%.3f, "
              "goal at most 1.1), bare/kernel %.3f (%.3f-%.3f), backend/bare %.3f (%.3f-%.3f)\n",
              label, quantile(backend_to_kernel, 0.5), quantile(backend_to_kernel, 0.25),
              quantile(backend_to_kernel, 0.75), quantile(bare_to_kernel, 0.5), quantile(bare_to_kernel, 0.25),
              quantile(bare_to_kernel, 0.75), quantile(backend_to_bare, 0.5), quantile(backend_to_bare, 0.25),
              quantile(backend_to_bare, 0.75));
  const double call = ns_per_call([] { ::syscall(SYS_getppid); });
  volatile long sink = 0;
  const double clock = ns_per_call([&] { sink = sink + Clock::now().time_since_epoch().count(); });
  std::printf("In this machine: one system call %.0f ns, one steady_clock reading %.0f ns\n", call, clock);
  return 0;
}
