// The emulated CP2112 under the kernel's hid-cp2112: Debian's i2c-tools and
// the i2c-dev backend reach its chip through /dev/i2c-N.
#include <cstdio>

#include <gtest/gtest.h>

#include "cycle_check.h"
#include "linux_i2c_adapter.h"
#include "plugged_bridge.h"
#include "read_cycle.h"
#include "shell_command.h"

namespace qlm::vm {
namespace {

// With its standard error, for the test's messages.
std::string run(const std::string& command, int& status) { return run_command(command + " 2>&1", status); }

// Each test gets a bridge of its own: the member bridge_ plugs it in while the fixture is built,
// before SetUp, and its destructor unplugs it after the test. A failed plug does not throw, it
// only leaves ready() false, so SetUp has to stop the test there.
class KernelCp2112 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.ready()) << bridge_.error();
    ASSERT_GE(bridge_.i2c_bus(), 0) << "hid-cp2112 registered no adapter";
  }
  std::string bus_number() const { return std::to_string(bridge_.i2c_bus()); }
  PluggedBridge bridge_{BridgeKind::kCp2112, "VMKERNEL1"};
};

TEST_F(KernelCp2112, I2cToolsReadAndWriteTheEmulatedChip) {
  bridge_.bus().set_register(PluggedBridge::kChip, 0x11, 0x5A);
  int status = 0;
  // run() merges standard error into the text, so the exact match also fails when the tool prints
  // a warning beside the value.
  EXPECT_EQ(run("/usr/sbin/i2cget -y -a " + bus_number() + " 0x05 0x11", status), "0x5a\n");
  EXPECT_EQ(status, 0);
  run("/usr/sbin/i2cset -y -a " + bus_number() + " 0x05 0x10 0xa5", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bridge_.bus().register_value(PluggedBridge::kChip, 0x10), 0xA5);
  run("/usr/sbin/i2cget -y -a " + bus_number() + " 0x06 0x10", status);
  EXPECT_NE(status, 0) << "no chip at 0x06";
}

TEST_F(KernelCp2112, ReadCycleThroughI2cDevDecodesAsOnTheStub) {
  LinuxI2cSettings settings;
  settings.bus = bridge_.i2c_node();
  std::string error;
  ASSERT_TRUE(resolve_bus(settings, error)) << error;
  auto link = make_linux_i2c_adapter(settings);
  int32_t count = 0;
  std::string names;
  link->ListFreeDevices(1, count, names);
  ASSERT_EQ(count, 1);
  // substr(5) drops "/dev/", so a node /dev/hidraw3 is listed as hidraw3.
  EXPECT_EQ(names, "i2c-" + bus_number() + " CP2112 SMBus Bridge on " + bridge_.hidraw().substr(5));
  ASSERT_EQ(link->OpenDeviceByName(names), 0);

  preset_cycle_registers(bridge_.bus(), PluggedBridge::kChip);
  // Set to zero just before the cycle, so that nothing moved while listing and opening counts
  // towards kReadsPerCycle.
  bridge_.bus().reset_transfers();
  ControlModel controls;
  int16_t address = PluggedBridge::kChip << 1;
  run_read_cycle(controls, address, *link);
  EXPECT_EQ(bridge_.bus().transfers(), kReadsPerCycle);
  expect_cycle_decoded(controls);
}

// Without --bus the i2c-dev backend offers the kernel's bridge drivers only:
// the emulated CP2112, not the guest's i2c-stub.
TEST_F(KernelCp2112, IsTheOneFreeAdapterWithoutBusAndTheStubIsNot) {
  // The stub has to be loaded for this test to mean anything: without it, a count of one would not
  // show that the backend leaves the stub out.
  int status = 0;
  const std::string buses = run("cat /sys/class/i2c-dev/*/name", status);
  ASSERT_NE(buses.find("SMBus stub driver"), std::string::npos) << buses;

  LinuxI2cSettings settings;
  std::string error;
  ASSERT_TRUE(resolve_bus(settings, error)) << error;
  auto link = make_linux_i2c_adapter(settings);
  int32_t count = 0;
  std::string names;
  link->ListFreeDevices(1, count, names);
  ASSERT_EQ(count, 1) << names;
  // rfind with position 0 matches at the start only, so this checks the name's prefix and leaves
  // its tail open.
  EXPECT_EQ(names.rfind("i2c-" + bus_number() + " CP2112", 0), 0u) << names;
  ASSERT_EQ(link->OpenDeviceByName(names), 0);

  preset_cycle_registers(bridge_.bus(), PluggedBridge::kChip);
  ControlModel controls;
  int16_t address = PluggedBridge::kChip << 1;
  run_read_cycle(controls, address, *link);
  expect_cycle_decoded(controls);
}

}  // namespace
}  // namespace qlm::vm
