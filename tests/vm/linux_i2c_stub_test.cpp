// The i2c-dev backend against the kernel's i2c-stub, inside the VM bench.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "control_model.h"
#include "cycle_expectation.h"
#include "linux_i2c_adapter.h"
#include "read_cycle.h"
#include "smbus_transport.h"
#include "stub_bus.h"

namespace qlm {
namespace {

using vm::stub_bus;

// Bus address value of a 7-bit address.
int16_t bus_address(int chip) { return static_cast<int16_t>(chip << 1); }

// Uses EXPECT, since gtest's ASSERT macros return without a value and so do not fit a function
// that returns one. After a failed resolve it still builds an adapter, and the caller's own checks
// fail next.
std::unique_ptr<AdapterControl> backend_on_stub() {
  LinuxI2cSettings settings;
  settings.bus = "SMBus stub driver";  // --bus by adapter name; the stub is no USB device
  std::string error;
  EXPECT_TRUE(resolve_bus(settings, error)) << error;
  return make_linux_i2c_adapter(settings);
}

// Returns the name only when exactly one adapter is free. None and several both give "", which
// fails a caller's comparison with a real name.
std::string only_free_name(AdapterControl& a) {
  int32_t count = 0;
  std::string names;
  a.ListFreeDevices(1, count, names);
  return count == 1 ? names : "";
}

// link_ is built by its initializer before SetUp runs, and SetUp opens the stub's node through it.
// Each test therefore starts with the node open and locked by link_, and a second backend cannot
// have it until link_ closes.
class StubBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = only_free_name(*link_);
    ASSERT_EQ(name_, "i2c-" + std::to_string(stub_bus().number) + " SMBus stub driver");
    ASSERT_EQ(link_->OpenDeviceByName(name_), 0);
  }
  std::unique_ptr<AdapterControl> link_ = backend_on_stub();
  std::string name_;
};

TEST(StubBusListing, WithoutBusTheStubIsNotListedForItIsNoUsbDevice) {
  auto link = make_linux_i2c_adapter(LinuxI2cSettings{});
  // Both outputs start with values the call must replace, so a listing that left them untouched
  // would fail.
  int32_t count = -1;
  std::string names = "old";
  link->ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, "");
}

TEST(StubBusNode, IsACharacterDeviceOfTheMajorTheBackendChecksFor) {
  struct stat st {};
  ASSERT_EQ(::stat(stub_bus().node.c_str(), &st), 0);
  EXPECT_TRUE(is_i2c_dev_node(st));
}

// The parameter is a choice, not an address: 0 takes low_chip and 1 takes chip. The addresses are
// looked up inside the running test, so the instantiation below does not need stub_bus().
class ByteTransfer : public StubBusTest, public ::testing::WithParamInterface<int> {};

TEST_P(ByteTransfer, WritesLandInTheStubAndItsRegistersReadBack) {
  const int chip = GetParam() == 0 ? stub_bus().low_chip : stub_bus().chip;
  int16_t data = 0xA5;
  ASSERT_EQ(link_->MiscCommand(kMiscByteWrite, bus_address(chip), 0x10, data), 0);
  // Each direction is checked from outside the backend, so that a mistake shared by its write and
  // its read cannot cancel out.
  EXPECT_EQ(vm::i2cget(chip, 0x10), 0xA5);

  ASSERT_TRUE(vm::i2cset(chip, 0x11, 0xFE));
  // -1 is no byte value, so a read that reports success without storing anything is caught. A
  // sign-extended 0xFE would arrive as -2 instead of 254.
  data = -1;
  ASSERT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(chip), 0x11, data), 0);
  EXPECT_EQ(data, 0xFE);  // 0 to 255, no sign
}

INSTANTIATE_TEST_SUITE_P(LowAndListedAddress, ByteTransfer, ::testing::Values(0, 1));

TEST_F(StubBusTest, ReadFromAnAbsentChipFailsAndLeavesTheDataAlone) {
  // 0x1234 does not fit in a byte, so storing any byte read, even 0, would show as a change.
  int16_t data = 0x1234;
  EXPECT_NE(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().absent), 0, data), 0);
  EXPECT_EQ(data, 0x1234);
  // The bus is fine afterwards: the next read at the chip works.
  ASSERT_TRUE(vm::i2cset(stub_bus().chip, 0x12, 0x42));
  EXPECT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().chip), 0x12, data), 0);
  EXPECT_EQ(data, 0x42);
}

TEST_F(StubBusTest, GeneralCallAndReservedAddressesAreRefusedWithoutATransfer) {
  // The values 1 and 0 both shift down to the 7-bit address 0, the general call. 0xF0 gives 0x78,
  // the first reserved address at the top, and -2 is a negative value.
  for (const int16_t address : {int16_t{1}, int16_t{0}, int16_t{0xF0}, int16_t{-2}}) {
    vm::clear_trace();
    int16_t data = 77;
    EXPECT_NE(link_->MiscCommand(kMiscByteRead, address, 0, data), 0) << address;
    EXPECT_NE(link_->MiscCommand(kMiscByteWrite, address, 0, data), 0) << address;
    EXPECT_EQ(data, 77);
    EXPECT_EQ(vm::traced_transfers(), 0) << "address value " << address;
  }
  // The trace does see a transfer that is made.
  vm::clear_trace();
  int16_t data = 0;
  EXPECT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().chip), 0, data), 0);
  EXPECT_EQ(vm::traced_transfers(stub_bus().chip), 1);
}

TEST_F(StubBusTest, AnAddressAKernelDriverHoldsIsNotTakenFromIt) {
  const int chip = stub_bus().driver_chip;
  int16_t data = 0x33;
  // Shows that the chip answers while no driver holds it, so the refusals below can only come from
  // the binding.
  ASSERT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(chip), 0, data), 0) << "chip present";
  {
    vm::BoundDriver eeprom(chip);
    ASSERT_TRUE(eeprom.bound()) << "at24 did not bind";
    // The kernel checks the address when it is set, so move away first.
    EXPECT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().chip), 0, data), 0);
    // The successful read just above stored its own result in data. The marker is set again to
    // show that the refused calls leave it alone.
    data = 0x33;
    EXPECT_NE(link_->MiscCommand(kMiscByteRead, bus_address(chip), 0, data), 0);
    EXPECT_NE(link_->MiscCommand(kMiscByteWrite, bus_address(chip), 0, data), 0);
    EXPECT_EQ(data, 0x33);
    // The other chips stay reachable.
    EXPECT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().chip), 0, data), 0);
  }
  // eeprom went out of scope at the brace above, which ends the binding, so the same address must
  // work again.
  EXPECT_EQ(link_->MiscCommand(kMiscByteRead, bus_address(chip), 0, data), 0) << "driver gone";
}

TEST_F(StubBusTest, EepromSupplySendsNothing) {
  vm::clear_trace();
  int16_t data = 0;
  EXPECT_EQ(link_->MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_EQ(vm::traced_transfers(), 0);
}

TEST_F(StubBusTest, TheOpenNodeIsLockedUntilClosed) {
  auto other = backend_on_stub();
  int32_t count = -1;
  std::string names;
  other->ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 0);
  EXPECT_NE(other->OpenDeviceByName(name_), 0);

  // A flock belongs to the open file description, so this second open in the same process meets
  // the backend's lock just as another program would.
  const int fd = ::open(stub_bus().node.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);

  link_->CloseDevices();
  link_->CloseDevices();  // harmless twice
  // Now this descriptor holds the lock itself. It has to be closed before the other backend lists
  // again, or the node would still look taken.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  EXPECT_EQ(only_free_name(*other), name_);
  EXPECT_EQ(other->OpenDeviceByName(name_), 0);
  int16_t data = 0;
  EXPECT_NE(link_->MiscCommand(kMiscByteRead, bus_address(stub_bus().chip), 0, data), 0)
      << "a closed backend must not transfer";
}

TEST_F(StubBusTest, WordTransfersReachTheSmbusTarget) {
  // kSmbusTarget is a bus address value with the 7-bit address in its upper bits, while the vm
  // helpers take the 7-bit address.
  const int target = kSmbusTarget >> 1;
  // The two bytes differ, so a swapped order would read back as 0xEFBE.
  ASSERT_EQ(link_->SMBusWriteWord(0x20, static_cast<int16_t>(0xBEEF), kSmbusTarget), 0);
  EXPECT_EQ(link_->PostWriteStatus(), 0);
  EXPECT_EQ(vm::i2cget(target, 0x20, 'w'), 0xBEEF);

  ASSERT_TRUE(vm::i2cset(target, 0x21, 0x8001, 'w'));
  int16_t word = 0;
  ASSERT_EQ(link_->SMBusReadWord(0x21, word, kSmbusTarget), 0);
  // As int16_t the word 0x8001 is -32767. The cast back to unsigned makes it comparable with
  // 0x8001, which is 32769.
  EXPECT_EQ(static_cast<uint16_t>(word), 0x8001);
}

TEST_F(StubBusTest, BlockTransfersTheStubLacksGiveAStatus) {
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 5;
  vm::clear_trace();
  EXPECT_NE(link_->SMBusReadBlock(0x30, buffer, length, kSmbusTarget), 0);
  // The refused read must leave the caller's length as it was.
  EXPECT_EQ(length, 5);
  EXPECT_NE(link_->SMBusWriteBlock(0x30, {1, 2, 3}, 3, kSmbusTarget), 0);
  EXPECT_EQ(vm::traced_transfers(), 0);
}

TEST_F(StubBusTest, OneReadCycleDecodesTheStubsRegisters) {
  const int chip = stub_bus().chip;
  for (const vm::PresetRegister& p : vm::kCyclePreset) ASSERT_TRUE(vm::i2cset(chip, p.reg, p.value));

  ControlModel controls;
  int16_t address = bus_address(chip);
  // Cleared after the presets, so that only the cycle's own transfers are compared with
  // kReadsPerCycle.
  vm::clear_trace();
  run_read_cycle(controls, address, *link_);
  EXPECT_EQ(vm::traced_transfers(chip), kReadsPerCycle);
  vm::expect_cycle_decoded(controls);
}

}  // namespace
}  // namespace qlm
