// Which buses count as USB-to-I2C bridges: the driver of the adapter's parent
// device decides, found by real sysfs paths; and only i2c-dev's character
// devices are opened.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "bench_machine_fixture.h"
#include "bridge_drivers.h"
#include "linux_i2c_enumeration.h"
#include "smbus_transport.h"

namespace qlm {
namespace {

namespace fs = std::filesystem;

TEST(BridgeDrivers, EveryDriverOfTheListIsABridgeWhicheverBusItSitsOn) {
  for (const BridgeDriver& d : kBridgeDrivers) {
    // A new tree for each driver, so bus 0 is the only one listed and buses[0] is the one under
    // test.
    FakeSysfs tree;
    tree.add_usb_device("usb1/1-1");
    // A driver on the usb bus binds to the interface itself, so the I2C bus hangs directly below
    // 1-1:1.0. Any other driver, such as cp2112 on hid, gets a child device below an interface
    // held by usbhid.
    const std::string parent = d.bus == "usb" ? "usb1/1-1/1-1:1.0" : "usb1/1-1/1-1:1.0/child";
    if (d.bus != "usb") tree.add_device("usb1/1-1/1-1:1.0", "usb", false, "usbhid");
    tree.add_device(parent, std::string(d.bus), false, std::string(d.name));
    tree.add_bus(0, parent, "a bridge");
    const std::vector<I2cBus> buses = list_i2c_buses(tree.sysfs(), tree.dev());
    ASSERT_EQ(buses.size(), 1u);
    EXPECT_EQ(buses[0].bridge_driver, d.name);
    EXPECT_TRUE(buses[0].usb);
  }
}

// A tree whose one bus sits below a USB device, its parent bound to
// `driver` on `bus`.
bool is_bridge(const std::string& bus, const std::string& driver) {
  // The path stays the same whatever the bus, so the answer can depend only on the pair of bus and
  // driver.
  FakeSysfs tree;
  tree.add_usb_device("usb1/1-1");
  tree.add_device("usb1/1-1/1-1:1.0", bus, false, driver);
  tree.add_bus(0, "usb1/1-1/1-1:1.0", "x");
  // at(0) throws when nothing is listed, so a missing bus fails the test instead of passing for
  // "no bridge".
  return list_i2c_buses(tree.sysfs(), tree.dev()).at(0).bridge();
}

// The same driver name counts on hid but not on pci or usb, so both halves of the pair must match;
// being below a USB device is not enough either.
TEST(BridgeDrivers, AKnownDriverNameOnAnotherBusIsNoBridge) {
  EXPECT_TRUE(is_bridge("hid", "cp2112"));
  EXPECT_FALSE(is_bridge("pci", "cp2112"));
  EXPECT_FALSE(is_bridge("usb", "cp2112"));
  EXPECT_FALSE(is_bridge("usb", "em28xx"));
  EXPECT_FALSE(is_bridge("usb", ""));
}

TEST(BridgeDrivers, PathsAreComparedAsRealPathsNotByTheirLastSteps) {
  FakeSysfs tree;
  // A device whose subsystem and driver links lead to look-alikes outside
  // sysfs's own bus folder: the same last steps, other places.
  const fs::path sys = tree.sysfs();
  fs::create_directories(sys / "devices/fake/bus/usb");
  fs::create_directories(sys / "devices/fake/bus/hid/drivers/cp2112");
  fs::create_directories(sys / "devices/usb1/1-1");
  // Resolves to devices/fake/bus/usb, which ends in bus/usb like the real folder but does not lie
  // directly under the sysfs root.
  fs::create_directory_symlink("../../fake/bus/usb", sys / "devices/usb1/1-1/subsystem");
  // With a vendor ID present, only the place its subsystem link leads to keeps this device from
  // counting as USB.
  std::ofstream(sys / "devices/usb1/1-1/idVendor") << "10c4\n";
  tree.add_device("usb1/1-1/1-1:1.0", "usb", false, "usbhid");
  fs::create_directories(sys / "devices/usb1/1-1/1-1:1.0/hid0");
  fs::create_directory_symlink("../../../fake/bus/hid/drivers/cp2112",
                               sys / "devices/usb1/1-1/1-1:1.0/hid0/driver");
  tree.add_bus(0, "usb1/1-1/1-1:1.0/hid0", "CP2112 SMBus Bridge on hidraw0");
  const std::vector<I2cBus> buses = list_i2c_buses(tree.sysfs(), tree.dev());
  ASSERT_EQ(buses.size(), 1u);
  EXPECT_FALSE(buses[0].usb);
  EXPECT_FALSE(buses[0].bridge());
}

TEST(BridgeDrivers, ASysfsRootReachedThroughALinkStillFindsTheBridges) {
  FakeSysfs tree;
  tree.add_bus(3, tree.add_bridge("usb1/1-2", "usbhid", "cp2112"), "CP2112");
  const fs::path link = fs::path(tree.dev()).parent_path() / "sys-link";
  // Real device paths begin with the tree's true location, not with this link, so the given root
  // has to be resolved before the two are compared.
  fs::create_directory_symlink(tree.sysfs(), link);
  const std::vector<I2cBus> buses = list_i2c_buses(link.string(), tree.dev());
  ASSERT_EQ(buses.size(), 1u);
  EXPECT_TRUE(buses[0].bridge());
  EXPECT_EQ(buses[0].usb_interface, "1-2:1.0");
}

TEST_F(Bench, ANodeThatIsNoI2cDevDeviceIsNotOpened) {
  // The bus stays in sysfs, so its name is still found. Its node now leads to a device that is a
  // character device too and can be opened by anyone, but has another major number.
  fs::remove(tree_.node(3));
  fs::create_symlink("/dev/null", tree_.node(3));
  EXPECT_NE(backend()->OpenDeviceByName(kCp2112), 0);
  EXPECT_NE(messages_.str().find("not a character device of the kernel's i2c-dev"), std::string::npos)
      << messages_.str();
}

TEST(I2cDevNode, OnlyACharacterDeviceOfMajor89Passes) {
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_FALSE(is_i2c_dev_node(st));
  // stat() follows this link to the test program, a regular file, so the file type is checked as
  // well as the number.
  ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
  EXPECT_FALSE(is_i2c_dev_node(st));
  // What stat() says of /dev/i2c-3, made up: a normal user may not make the node.
  st = {};
  st.st_mode = S_IFCHR | 0600;
  // st_rdev is the number of the device a node stands for; st_dev would be that of the file system
  // holding it. The minor number is the bus number.
  st.st_rdev = makedev(kI2cDevMajor, 3);
  EXPECT_TRUE(is_i2c_dev_node(st));
  EXPECT_TRUE(make_i2c_dev_transport()->is_bus_node(st));
}

TEST(EscapedNames, ControlCharactersFromSysfsAndTheCommandLineReachNoTerminal) {
  FakeSysfs tree;
  // One sequence clears the screen, the other sets the window title; printed raw, both would act
  // on the user's terminal.
  tree.add_bus(0, "", "clear\x1b[2J\x1b]0;owned\x07");
  std::ostringstream said;
  LinuxI2cSettings s;
  s.sysfs_root = tree.sysfs();
  s.dev_root = tree.dev();
  s.notices = test::notices_into(said);
  int32_t count = -1;
  std::string names;
  // The only bus has no parent device and is no bridge, so the list is empty and the notice names
  // what was found, which carries the bus name into the message.
  make_linux_i2c_adapter(s)->ListFreeDevices(1, count, names);
  EXPECT_NE(said.str().find("\"clear\\x1B[2J\\x1B]0;owned\\x07\""), std::string::npos) << said.str();

  s.bus = "\x1b[31mred";
  std::string error;
  EXPECT_FALSE(resolve_bus(s, error));
  EXPECT_NE(error.find("no I2C bus matches \"\\x1B[31mred\""), std::string::npos) << error;
  // Newline is the one control character let through. The cast matters where char is signed: bytes
  // from 0x80 up would be negative and look smaller than 0x20.
  for (const std::string& text : {said.str(), error})
    for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
}

}  // namespace
}  // namespace qlm

namespace qlm {
namespace {

// The udev rule grants access to exactly the buses the panel lists.
TEST(UdevRule, EveryRuleMatchesExactlyTheBridgeDrivers) {
  std::ifstream rules(QLM_UDEV_RULE);
  ASSERT_TRUE(rules) << QLM_UDEV_RULE;
  int rules_with_drivers = 0;
  for (std::string line; std::getline(rules, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string key = "DRIVERS==\"";
    const std::size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << "a rule that does not look at the driver: " << line;
    // For DRIVERS=="a|b" this is the position just after the opening quote, and the value runs to
    // the closing one, giving a|b.
    const std::size_t from = at + key.size();
    const std::string value = line.substr(from, line.find('"', from) - from);
    std::set<std::string> listed;
    // Splits the value at each bar. For the last name find() returns npos, and substr() cuts that
    // huge length down to the end of the string.
    for (std::size_t start = 0;;) {
      const std::size_t bar = value.find('|', start);
      listed.insert(value.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    std::set<std::string> known;
    for (const BridgeDriver& d : kBridgeDrivers) known.insert(std::string(d.name));
    // Compared as sets, in both directions: a name missing from the rule would leave a listed
    // bridge without access, and an extra one would open up buses the panel does not list.
    EXPECT_EQ(listed, known) << line;
    ++rules_with_drivers;
  }
  // A file of nothing but comments would skip every check in the loop, so at least one rule must
  // have been seen.
  EXPECT_GT(rules_with_drivers, 0);
}

}  // namespace
}  // namespace qlm
