// Which buses the i2c-dev backend lists, names and opens, on fake sysfs trees.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

#include "backend_factory.h"
#include "bench_machine_fixture.h"

namespace qlm {
namespace {

// Runs the i2c-dev backend and the --bus resolver on temporary sysfs and /dev trees and checks
// what they list, open, refuse and report. The Bench tests start from the fixture's tree_, change
// a node, a lock or the scripted state_, then list or open by name and read the notices collected
// in messages_. Nodes are plain files and a bus counts as taken when its node carries a flock, so
// the tests that need another program's view fork a child and hear from it through a pipe.
// OpenDeviceByName gives 0 on success.
TEST_F(Bench, ListsOnlyTheBusesOfBridgeDriversInBusOrderWithoutCommas) {
  int32_t count = 0;
  // Bus 3 comes before bus 12, by number; sorted as text, i2c-12 would come first. The comma
  // separates the entries, so one kept inside an adapter name would split it in two.
  EXPECT_EQ(listed(*backend(), &count), std::string(kCp2112) + "," + kSecondBridge);
  EXPECT_EQ(count, 2);
}

TEST_F(Bench, OpensExactlyTheNameItListedAndNoOther) {
  auto link = backend();
  EXPECT_EQ(link->OpenDeviceByName(kSecondBridge), 0);
  // Among these are buses that are not offered, an adapter name without its i2c-N prefix, and bus
  // 12 spelled with the commas that the listing drops.
  for (const char* name : {"i2c-0 SMBus I801 adapter at 0700", "i2c-5 SMBus stub driver",
                           "i2c-2 em28xx #0 #0", "i2c-4 DisplayLink DDC",
                           "i2c-13 CP2112 SMBus Bridge on hidraw9", "CP2112 SMBus Bridge on hidraw0",
                           "i2c-12 Bridge, rev 2, port A", ""})
    EXPECT_NE(link->OpenDeviceByName(name), 0) << name;
}

// `qlm6610 list` shows what opening would take, and nothing else: here also
// a CP2112 of the kernel's hid-cp2112 on uhid, a bridge with no USB device
// above it.
TEST_F(Bench, TheToolListsExactlyWhatOpeningTakes) {
  tree_.add_device("virtual/misc/uhid/0003:10C4:EA90.0002", "hid", false, "cp2112");
  tree_.add_bus(14, "virtual/misc/uhid/0003:10C4:EA90.0002", "CP2112 SMBus Bridge on hidraw1");
  BackendOptions options;
  options.linux_i2c = settings();
  const AdapterList list = list_adapters(options, false);
  ASSERT_EQ(list.error, "");
  std::string names;
  // Joined with commas, as the backend joins its own list, so that the two compare as plain
  // strings.
  for (const OfferedAdapter& a : list.adapters) names += (names.empty() ? "" : ",") + a.name;
  EXPECT_EQ(names, listed(*backend()));
  // The comparison above would also hold if both lists lacked bus 14.
  EXPECT_NE(names.find("i2c-14 CP2112 SMBus Bridge on hidraw1"), std::string::npos) << names;
}

TEST_F(Bench, NoUsbBridgeListsNothing) {
  FakeSysfs bare;
  bare.add_bus(0, "", "SMBus stub driver");
  LinuxI2cSettings s = settings();
  s.sysfs_root = bare.sysfs();
  s.dev_root = bare.dev();
  // Starts at -1 so that the 0 expected below must have been written by the listing.
  int32_t count = -1;
  EXPECT_EQ(listed(*backend(s), &count), "");
  EXPECT_EQ(count, 0);
  // Standard error tells what there is instead.
  EXPECT_NE(messages_.str().find("no USB I2C bridge found"), std::string::npos) << messages_.str();
  EXPECT_NE(messages_.str().find("\"SMBus stub driver\""), std::string::npos) << messages_.str();

  // A tree with no I2C bus at all gets another hint than one whose buses are all of the wrong
  // kind.
  FakeSysfs empty;
  s.sysfs_root = empty.sysfs();
  messages_.str("");
  EXPECT_EQ(listed(*backend(s), &count), "");
  EXPECT_NE(messages_.str().find("is the i2c-dev module loaded?"), std::string::npos) << messages_.str();
}

TEST_F(Bench, ABusLockedByAnotherProcessIsNotFreeUntilItLetsGo) {
  // The child reports over ready and waits on release, which never carries a byte: its read ends
  // when the last write end closes. The child therefore has to close its own copy of release[1],
  // or it would wait for itself until the alarm.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // never outlives a broken parent
    ::close(release[1]);
    ::close(ready[0]);
    // The descriptor is left open on purpose: the lock lasts until the child exits.
    const int fd = ::open(tree_.node(3).c_str(), O_RDWR);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
    [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
    char byte;
    [[maybe_unused]] auto r = ::read(release[0], &byte, 1);  // until the parent closes it
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char ok = 0;
  // Blocks until the child has tried its lock, so the listing below cannot run too early.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');

  auto link = backend();
  EXPECT_EQ(listed(*link), kSecondBridge);
  EXPECT_EQ(messages_.str(), "");  // another bridge is free: nothing to explain
  // The listing just made already left this bridge out, and the open fails. In
  // listing_race_test.cpp the bridge is listed first and taken afterwards, and there the open
  // moves on to bus 12.
  EXPECT_NE(link->OpenDeviceByName(kCp2112), 0);
  EXPECT_NE(messages_.str().find("in use by another program"), std::string::npos) << messages_.str();

  // With the held bus the only candidate, the empty list says why.
  messages_.str("");
  int32_t count = -1;
  EXPECT_EQ(listed(*backend(settings(tree_.node(3))), &count), "");
  EXPECT_EQ(count, 0);
  EXPECT_NE(messages_.str().find(tree_.node(3) + " (CP2112 SMBus Bridge on hidraw0) is in use"),
            std::string::npos)
      << messages_.str();

  ::close(release[1]);
  // Closing release[1] ends the child's read and the child exits. Waiting for it first makes sure
  // that its lock is gone before the bus is listed again.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  EXPECT_EQ(listed(*link), std::string(kCp2112) + "," + kSecondBridge);
  EXPECT_EQ(link->OpenDeviceByName(kCp2112), 0);
}

// The other way round: while the backend holds the bus, another program
// gets no lock on its node, shared or exclusive, until the backend closes.
TEST_F(Bench, AnOpenBusIsLockedAgainstEveryOtherProgram) {
  // What another process gets when it tries each kind of lock: '1' taken, '0' refused.
  const auto others_locks = [this] {
    int out[2];
    // Failures come back as text, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; the text then fails the caller's comparison.
    if (::pipe(out) != 0) return std::string("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork failed");
    if (child == 0) {
      ::alarm(20);
      ::close(out[0]);
      std::string got;
      for (const int kind : {LOCK_EX, LOCK_SH}) {
        // The child inherits the backend's descriptor, and with it the lock. A fresh open has a
        // lock state of its own and so competes as a stranger would.
        const int fd = ::open(tree_.node(3).c_str(), O_RDWR);
        got += fd >= 0 && ::flock(fd, kind | LOCK_NB) == 0 ? '1' : '0';
        // Without this close, the exclusive lock from the first round would refuse the shared one
        // in the second, giving "10" for a free bus instead of "11".
        if (fd >= 0) ::close(fd);
      }
      [[maybe_unused]] auto w = ::write(out[1], got.data(), got.size());
      ::_exit(0);
    }
    ::close(out[1]);
    char got[2] = {};
    const ssize_t n = ::read(out[0], got, sizeof got);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    // A failed or empty read gives an empty string, which matches neither "00" nor "11".
    return std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  auto link = backend();
  ASSERT_EQ(link->OpenDeviceByName(kCp2112), 0);
  EXPECT_EQ(others_locks(), "00") << "another program could lock the open bus (exclusive, shared)";
  EXPECT_NE(backend()->OpenDeviceByName(kCp2112), 0) << "a second backend opened the held bus";
  link->CloseDevices();
  EXPECT_EQ(others_locks(), "11");
}

TEST_F(Bench, TheOpenBusStaysListedForItsOwnerAndItsLockGoesWithClose) {
  auto link = backend();
  ASSERT_EQ(link->OpenDeviceByName(kCp2112), 0);
  EXPECT_EQ(listed(*link), std::string(kCp2112) + "," + kSecondBridge);
  EXPECT_EQ(listed(*backend()), kSecondBridge);  // another instance sees it held
  link->CloseDevices();
  // A second close finds nothing open and must be harmless.
  link->CloseDevices();
  EXPECT_EQ(listed(*backend()), std::string(kCp2112) + "," + kSecondBridge);
}

TEST_F(Bench, ABridgeWithoutByteDataTransfersIsNotOpened) {
  // Reading byte data and both word transfers are offered; the one missing function is enough to
  // refuse the bridge.
  state_->funcs = I2C_FUNC_SMBUS_READ_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;  // no byte-data write
  EXPECT_NE(backend()->OpenDeviceByName(kCp2112), 0);
  EXPECT_NE(messages_.str().find("cannot do SMBus byte-data"), std::string::npos);
  // The lock went with the failed open.
  EXPECT_EQ(listed(*backend()), std::string(kCp2112) + "," + kSecondBridge);
}

// A node with no access for anyone: its owner (the user running the tests)
// is refused too. Root opens anything whatever the mode bits say, so the open
// runs in a child that has given up root.
TEST_F(Bench, PermissionDeniedSaysWhichNodeAndHowToGetAccess) {
  ASSERT_EQ(::chmod(tree_.node(3).c_str(), 0), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    ::close(out[0]);
    // The group goes first, because after setuid the process may no longer change it. Exit codes:
    // 3 root not dropped, 1 the open succeeded, 0 it was refused as expected.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::ostringstream text;
    LinuxI2cSettings s = settings();
    // What the child adds to messages_ stays in its own copy of memory, so the notices go to a
    // local stream and through the pipe.
    s.notices = test::notices_into(text);
    const int16_t status = backend(s)->OpenDeviceByName(kCp2112);
    const std::string said = text.str();
    [[maybe_unused]] auto w = ::write(out[1], said.data(), said.size());
    ::_exit(status == 0 ? 1 : 0);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  // Reads to the end of the pipe before waiting for the child, as the text may exceed one buffer.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // False if the alarm killed the child.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the open succeeded without permission";
  EXPECT_NE(said.find("cannot open " + tree_.node(3)), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_NE(said.find("70-qlm6610-usb-i2c.rules"), std::string::npos) << said;
  EXPECT_NE(said.find("i2c group"), std::string::npos) << said;
}

TEST_F(Bench, WithoutLibi2cNoNodeIsOpenedAndTheReasonIsSaid) {
  state_->unavailable = "cannot load libi2c.so.0: not found";
  EXPECT_NE(backend()->OpenDeviceByName(kCp2112), 0);
  // Compared whole, so any further notice would fail the test too.
  EXPECT_EQ(messages_.str(), "cannot load libi2c.so.0: not found (the i2c-dev backend needs libi2c installed)\n");
  EXPECT_EQ(state_->transfers, 0);
  EXPECT_EQ(listed(*backend()), std::string(kCp2112) + "," + kSecondBridge);  // nothing left locked
}

TEST_F(Bench, AMissingNodeNamesTheNode) {
  // Only the node goes; the class entry stays in sysfs, so the bus is still known by name.
  std::filesystem::remove(tree_.node(12));
  EXPECT_NE(backend()->OpenDeviceByName(kSecondBridge), 0);
  EXPECT_NE(messages_.str().find("cannot open " + tree_.node(12)), std::string::npos) << messages_.str();
}

struct BusArgument {
  const char* bus_argument;
  int bus;  // -1: a command-line error
  // Looked at only when bus is -1.
  const char* error_part;
  friend void PrintTo(const BusArgument& c, std::ostream* os) { *os << "--bus " << c.bus_argument; }
};

class BusOption : public Bench, public ::testing::WithParamInterface<BusArgument> {};

TEST_P(BusOption, NamesOneBusUsbOrNot) {
  const BusArgument& c = GetParam();
  std::string bus_argument = c.bus_argument;
  // The temporary folder is not known when the cases are built, so DEV stands for it. substr(3)
  // keeps the slash: "DEV/i2c-0" becomes dev() + "/i2c-0".
  if (bus_argument.rfind("DEV/", 0) == 0) bus_argument = tree_.dev() + bus_argument.substr(3);
  LinuxI2cSettings s = settings(bus_argument);
  std::string error;
  const bool ok = resolve_bus(s, error);
  if (c.bus < 0) {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(ok) << error;
  // Whatever form the argument had, the resolver leaves the plain node path in s.bus;
  // "DEV/./i2c-3" loses its "./".
  EXPECT_EQ(s.bus, tree_.node(c.bus));
  // The list then holds just that bus, and it opens.
  auto link = backend(s);
  int32_t count = 0;
  const std::string names = listed(*link, &count);
  EXPECT_EQ(count, 1);
  // The space after the number keeps i2c-1 from matching i2c-12.
  EXPECT_EQ(names.rfind("i2c-" + std::to_string(c.bus) + " ", 0), 0u) << names;
  EXPECT_EQ(link->OpenDeviceByName(names), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BusArguments, BusOption,
    ::testing::Values(BusArgument{"DEV/i2c-0", 0, ""}, BusArgument{"DEV/./i2c-3", 3, ""},
                      BusArgument{"5", 5, ""}, BusArgument{"i2c-12", 12, ""},
                      BusArgument{"SMBus I801 adapter at 0700", 0, ""},
                      BusArgument{"i2c-12 Bridge rev 2 port A", 12, ""},
                      BusArgument{"Bridge, rev 2, port A", 12, ""},
                      BusArgument{"2", 2, ""},             // the TV tuner: only by --bus
                      BusArgument{"em28xx #0 #0", 2, ""},
                      BusArgument{"7", -1, "no I2C bus matches \"7\"; found: "},
                      // Plain decimal numbers only.
                      BusArgument{"-0", -1, "no I2C bus matches \"-0\""},
                      BusArgument{"i2c-003", -1, "no I2C bus matches \"i2c-003\""},
                      BusArgument{"03", -1, "no I2C bus matches \"03\""},
                      BusArgument{"+3", -1, "no I2C bus matches \"+3\""},
                      BusArgument{" 3", -1, "no I2C bus matches \" 3\""},
                      BusArgument{"/dev/i2c-99", -1, "SMBus I801 adapter at 0700\""},
                      BusArgument{"CP2112", -1, "\"CP2112 SMBus Bridge on hidraw0\" (USB)"}));

TEST_F(Bench, AnAmbiguousNameListsTheBusesItMatches) {
  // The fixture's bus 1 already has this name, so bus 14 makes it ambiguous.
  tree_.add_bus(14, "pci0000:00/0000:00:02.0/drm/card0/card0-DP-2", "DPDDC-B");
  LinuxI2cSettings s = settings("DPDDC-B");
  std::string error;
  EXPECT_FALSE(resolve_bus(s, error));
  EXPECT_NE(error.find("matches 2 I2C buses"), std::string::npos) << error;
  EXPECT_NE(error.find(tree_.node(1)), std::string::npos) << error;
  EXPECT_NE(error.find(tree_.node(14)), std::string::npos) << error;
}

TEST(BusOptionWithoutBuses, SaysThatNoneWereFound) {
  FakeSysfs empty;
  LinuxI2cSettings s;
  s.sysfs_root = empty.sysfs();
  s.dev_root = empty.dev();
  s.bus = "3";
  std::string error;
  EXPECT_FALSE(resolve_bus(s, error));
  EXPECT_NE(error.find("found no I2C buses"), std::string::npos) << error;
  // With no bus asked for there is nothing to look up, so even a tree without buses is no error.
  s.bus.clear();
  EXPECT_TRUE(resolve_bus(s, error));
}

}  // namespace
}  // namespace qlm
