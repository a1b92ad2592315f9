// Cost of one byte read through the i2c-dev backend against a plain loop of
// libi2c's i2c_smbus_read_byte_data on the same bus, in the same run. Rounds
// alternate between the two so that drift of the emulated machine hits both.
// Usage: linux_i2c_read_cost NODE CHIP
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux_i2c_adapter.h"

namespace {

constexpr int kRounds = 31;
constexpr int kReadsPerRound = 1000;

using Clock = std::chrono::steady_clock;

template <typename Read>
double ns_per_read(Read&& read) {
  const auto start = Clock::now();
  for (int i = 0; i < kReadsPerRound; ++i) read(i & 0x7F);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kReadsPerRound;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NODE CHIP\n", argv[0]);
    return 2;
  }
  const std::string node = argv[1];
  const int chip = static_cast<int>(std::strtol(argv[2], nullptr, 0));

  qlm::LinuxI2cSettings settings;
  settings.bus = node;
  std::string error;
  if (!qlm::resolve_bus(settings, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto link = qlm::make_linux_i2c_adapter(settings);
  int32_t count = 0;
  std::string names;
  link->ListFreeDevices(1, count, names);
  if (count != 1 || link->OpenDeviceByName(names) != 0) {
    std::fprintf(stderr, "cannot open %s through the backend\n", node.c_str());
    return 1;
  }
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::ioctl(fd, I2C_SLAVE, static_cast<long>(chip)) < 0) {
    std::perror(node.c_str());
    return 1;
  }

  const int16_t address = static_cast<int16_t>(chip << 1);
  int failures = 0;
  const auto backend = [&](int reg) {
    int16_t data = 0;
    failures += link->MiscCommand(qlm::kMiscByteRead, address, static_cast<int16_t>(reg), data) != 0;
  };
  const auto plain = [&](int reg) { failures += i2c_smbus_read_byte_data(fd, static_cast<uint8_t>(reg)) < 0; };

  ns_per_read(backend);  // warm both paths
  ns_per_read(plain);
  std::vector<double> backend_ns, plain_ns, ratios;
  for (int r = 0; r < kRounds; ++r) {
    // Which path goes first alternates, so that neither always follows the other.
    double b = 0, p = 0;
    if (r % 2 == 0) {
      b = ns_per_read(backend);
      p = ns_per_read(plain);
    } else {
      p = ns_per_read(plain);
      b = ns_per_read(backend);
    }
    backend_ns.push_back(b);
    plain_ns.push_back(p);
    ratios.push_back(b / p);
  }
  ::close(fd);
  if (failures) {
    std::fprintf(stderr, "%d reads failed\n", failures);
    return 1;
  }
  // The fastest round is the one least disturbed by the host; the median of the
  // per-round ratios shows the spread.
  const double b_min = *std::min_element(backend_ns.begin(), backend_ns.end());
  const double p_min = *std::min_element(plain_ns.begin(), plain_ns.end());
  std::printf("read cost per byte (%d rounds of %d reads): backend %.0f ns, libi2c loop %.0f ns "
              "(fastest rounds), ratio %.3f; median ratio %.3f (target at most 1.05)\n",
              kRounds, kReadsPerRound, b_min, p_min, b_min / p_min, median(ratios));
  return 0;
}
