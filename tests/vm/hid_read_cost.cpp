// Cost of one byte read through the HID backend (hidapi on hidraw) against the
// kernel's path (hid-cp2112 and i2c-dev, through the i2c-dev backend) on the
// same emulated CP2112, in the same run. Rounds alternate which path goes
// first, so that drift of the emulated machine hits both; each path opens and
// closes its backend outside the timed reads (they lock each other out).
// Usage: hid_read_cost
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "hid_adapter.h"
#include "linux_i2c_adapter.h"
#include "plugged_bridge.h"

namespace {

constexpr int kRounds = 15;
constexpr int kReadsPerRound = 400;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

}  // namespace

int main() {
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

  time_reads(*hid);  // warm both paths
  time_reads(*kernel);
  std::vector<double> hid_ns, kernel_ns;
  for (int r = 0; r < kRounds; ++r) {
    double h = 0, k = 0;
    if (r % 2 == 0) {
      h = time_reads(*hid);
      k = time_reads(*kernel);
    } else {
      k = time_reads(*kernel);
      h = time_reads(*hid);
    }
    if (h < 0 || k < 0) {
      std::fprintf(stderr, "hid_read_cost: round %d: %s failed\n", r, h < 0 ? "the HID backend" : "i2c-dev");
      return 1;
    }
    hid_ns.push_back(h);
    kernel_ns.push_back(k);
  }
  const double h = median(hid_ns), k = median(kernel_ns);
  std::printf("HID read cost per byte (%d interleaved rounds of %d reads, medians): HID backend via hidapi "
              "%.0f ns, hid-cp2112 + i2c-dev %.0f ns, ratio %.3f (goal at most 1.1); fastest rounds %.0f / "
              "%.0f ns\n",
              kRounds, kReadsPerRound, h, k, h / k, *std::min_element(hid_ns.begin(), hid_ns.end()),
              *std::min_element(kernel_ns.begin(), kernel_ns.end()));
  return 0;
}
