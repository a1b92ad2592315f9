/*
 * Gives the VM tests their picture of the stub bus and several ways to act on it from outside the
 * code under test. The environment is read once into a shared description, which the i2c-tools
 * wrappers, the sysfs driver binding and the path helpers use for the bus number. Transfers are
 * counted from the kernel's trace text, so clear_trace() has to run before the activity to be
 * counted.
 */
#include "stub_bus.h"

#include "shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qlm::vm {

namespace {

constexpr const char* kTrace = "/sys/kernel/tracing/trace";

int env_int(const char* name) {
  const char* v = std::getenv(name);
  if (!v) throw std::runtime_error(std::string(name) + " is not set: run inside the VM bench");
  // Base 0 lets the variable be written either way: "0x20" and "32" both give 32.
  return static_cast<int>(std::strtol(v, nullptr, 0));
}

std::string hex(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

}  // namespace

const StubBus& stub_bus() {
  // Built on the first call and shared afterwards. If a variable is missing the initializer
  // throws, the static stays unbuilt, and the next call tries again.
  static const StubBus bus = [] {
    StubBus b;
    const char* node = std::getenv("QLM_VM_BUS");
    if (!node) throw std::runtime_error("QLM_VM_BUS is not set: run inside the VM bench");
    b.node = node;
    // The number is what follows the last dash: "/dev/i2c-7" gives 7.
    b.number = std::atoi(b.node.substr(b.node.rfind('-') + 1).c_str());
    b.chip = env_int("QLM_VM_CHIP");
    b.low_chip = env_int("QLM_VM_LOW_CHIP");
    b.absent = env_int("QLM_VM_ABSENT");
    b.driver_chip = env_int("QLM_VM_DRIVER_CHIP");
    return b;
  }();
  return bus;
}

// -a: i2c-tools refuses addresses below 0x08 unless asked.
std::optional<int> i2cget(int chip, int reg, char mode) {
  int status = 0;
  const std::string out = run_command("/usr/sbin/i2cget -y -a " + std::to_string(stub_bus().number) + " " +
                                  hex(chip) + " " + hex(reg) + " " + mode + " 2>&1",
                              status);
  if (status != 0) return std::nullopt;
  // Base 16 accepts the tool's 0x prefix, so "0x1b" becomes 27.
  return static_cast<int>(std::strtol(out.c_str(), nullptr, 16));
}

bool i2cset(int chip, int reg, int value, char mode) {
  int status = 0;
  run_command("/usr/sbin/i2cset -y -a " + std::to_string(stub_bus().number) + " " + hex(chip) + " " +
          hex(reg) + " " + hex(value) + " " + mode + " 2>&1",
      status);
  return status == 0;
}

namespace {
std::string adapter_dir() { return "/sys/bus/i2c/devices/i2c-" + std::to_string(stub_bus().number); }
}  // namespace

BoundDriver::BoundDriver(int chip) : chip_(chip) {
  // The temporary stream closes at the end of the statement, which flushes the line to sysfs
  // before the constructor returns.
  std::ofstream(adapter_dir() + "/new_device") << "24c02 " << hex(chip) << '\n';
}

BoundDriver::~BoundDriver() { std::ofstream(adapter_dir() + "/delete_device") << hex(chip_) << '\n'; }

bool BoundDriver::bound() const {
  char client[32];
  // For bus 7 and chip 0x50 this is "/7-0050/driver", a link that exists only while a driver is
  // attached to the client.
  std::snprintf(client, sizeof client, "/%d-%04x/driver", stub_bus().number, chip_);
  return std::filesystem::exists("/sys/bus/i2c/devices" + std::string(client));
}

void clear_trace() {
  std::ofstream("/sys/kernel/tracing/events/smbus/enable") << "1";
  // Opening the trace file for truncation is what empties the kernel's buffer.
  std::ofstream(kTrace, std::ios::trunc) << "";
}

int traced_transfers(int chip) {
  std::ifstream in(kTrace);
  if (!in) throw std::runtime_error("no tracefs at /sys/kernel/tracing");
  char at[16];  // the events print the address as a=%03x
  std::snprintf(at, sizeof at, "a=%03x ", chip < 0 ? 0 : chip);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Reply and result events are passed over, so one transfer is not counted again for its
    // outcome.
    const bool transfer = line.find("smbus_read:") != std::string::npos ||
                          line.find("smbus_write:") != std::string::npos;
    if (transfer && (chip < 0 || line.find(at) != std::string::npos)) ++n;
  }
  return n;
}

}  // namespace qlm::vm
