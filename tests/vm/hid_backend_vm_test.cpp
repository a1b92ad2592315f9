// The HID backend through hidapi's hidraw backend, on emulated bridges the
// VM's kernel sees as USB HID devices: the CP2112 bound to hid-cp2112 (which
// keeps its hidraw node), the MCP2221 to hid-generic.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "adapter_error.h"
#include "cycle_check.h"
#include "hid_adapter.h"
#include "hid_status.h"
#include "linux_i2c_adapter.h"
#include "read_cycle.h"
#include "plugged_bridge.h"
#include "second_program.h"

namespace qlm::vm {
namespace {

using emu::BusOutcome;
using Kind = AdapterNotice::Kind;
using namespace std::chrono_literals;

constexpr int16_t kChipAddress = PluggedBridge::kChip << 1;

class HidBackend : public ::testing::TestWithParam<BridgeKind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.ready()) << bridge_.error();
    link_ = make_hid_adapter(settings());
  }

  HidSettings settings() {
    HidSettings s;
    s.bridge = bridge_.serial();  // other tests' bridges may still be on their way out
    s.notices = [this](const AdapterNotice& n) { notices_.push_back(n); };
    return s;
  }

  void open() {
    int32_t count = 0;
    std::string names;
    link_->ListFreeDevices(1, count, names);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(names, bridge_.listed_name());
    ASSERT_EQ(link_->OpenDeviceByName(names), 0);
  }

  int16_t read(int16_t reg, int16_t& data, int16_t address = kChipAddress) {
    return link_->MiscCommand(kMiscByteRead, address, reg, data);
  }
  int count(Kind kind) const {
    int n = 0;
    for (const AdapterNotice& x : notices_) n += x.kind == kind;
    return n;
  }

  PluggedBridge bridge_{GetParam(), GetParam() == BridgeKind::kCp2112 ? "VMCP2112" : "VMMCP2221"};
  std::vector<AdapterNotice> notices_;
  std::unique_ptr<AdapterControl> link_;
};

TEST_P(HidBackend, AReadCycleDecodesTheEmulatedChip) {
  open();
  preset_cycle_registers(bridge_.bus(), PluggedBridge::kChip);
  ControlModel controls;
  int16_t address = kChipAddress;
  bridge_.bus().reset_transfers();
  run_read_cycle(controls, address, *link_);
  // The MCP2221 writes the register byte and reads it as two bus transfers.
  EXPECT_EQ(bridge_.bus().transfers(), kReadsPerCycle * (GetParam() == BridgeKind::kCp2112 ? 1 : 2));
  expect_cycle_decoded(controls);
}

TEST_P(HidBackend, WritesWordsAndBlocksReachTheChip) {
  bridge_.bus().add_chip(kSmbusTarget >> 1);
  open();
  int16_t data = 0xC3;
  ASSERT_EQ(link_->MiscCommand(kMiscByteWrite, kChipAddress, 0x28, data), 0);
  EXPECT_EQ(bridge_.bus().register_value(PluggedBridge::kChip, 0x28), 0xC3);
  data = -1;
  ASSERT_EQ(read(0x28, data), 0);
  EXPECT_EQ(data, 0xC3);

  ASSERT_EQ(link_->SMBusWriteWord(0x20, static_cast<int16_t>(0xBEEF), kSmbusTarget), 0);
  EXPECT_EQ(link_->PostWriteStatus(), 0);
  int16_t word = 0;
  ASSERT_EQ(link_->SMBusReadWord(0x20, word, kSmbusTarget), 0);
  EXPECT_EQ(static_cast<uint16_t>(word), 0xBEEF);

  ASSERT_EQ(link_->SMBusWriteBlock(0x40, {9, 8, 7}, 3, kSmbusTarget), 0);
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 0;
  ASSERT_EQ(link_->SMBusReadBlock(0x40, buffer, length, kSmbusTarget), 0);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[2], 7);
}

struct FaultCase {
  BusOutcome bus;
  emu::BridgeFault bridge;
  int16_t cp2112, mcp2221;
  friend void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "bus " << static_cast<int>(c.bus) << " bridge " << static_cast<int>(c.bridge);
  }
};

TEST_P(HidBackend, EachFaultHasItsStatusAndLeavesTheData) {
  open();
  const FaultCase cases[] = {
      {BusOutcome::kNack, emu::BridgeFault::kNone, hid::kStatusNack, hid::kStatusNack},
      {BusOutcome::kBusTimeout, emu::BridgeFault::kNone, hid::kStatusBusTimeout, hid::kStatusBusTimeout},
      {BusOutcome::kArbitrationLost, emu::BridgeFault::kNone, hid::kStatusArbitrationLost,
       hid::kStatusBusTimeout},  // the MCP2221 has no status of its own for it
      {BusOutcome::kNeverCompletes, emu::BridgeFault::kNone, hid::kStatusNeverCompleted,
       hid::kStatusNeverCompleted},
      // The kernel passes on no input report shorter than the descriptor
      // declares: a short answer arrives as none.
      {BusOutcome::kDone, emu::BridgeFault::kShortAnswer, hid::kStatusNoAnswer, hid::kStatusNoAnswer},
      {BusOutcome::kDone, emu::BridgeFault::kGarbled, hid::kStatusBadResponse, hid::kStatusBadResponse},
      {BusOutcome::kDone, emu::BridgeFault::kWrongReport, hid::kStatusBadResponse, hid::kStatusBadResponse},
      // Each answer twice, through hidraw: the second one is found, no value taken.
      {BusOutcome::kDone, emu::BridgeFault::kAnsweredTwice, hid::kStatusBadResponse, hid::kStatusBadResponse},
      {BusOutcome::kDone, emu::BridgeFault::kOneByteMore, hid::kStatusBadResponse, hid::kStatusBadResponse},
  };
  bridge_.bus().set_register(PluggedBridge::kChip, 7, 0x70);
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    bridge_.bus().set_fault(c.bus);
    bridge_.model().set_fault(c.bridge);
    int16_t data = 0x1234;
    EXPECT_EQ(read(7, data), GetParam() == BridgeKind::kCp2112 ? c.cp2112 : c.mcp2221);
    EXPECT_EQ(data, 0x1234);
    bridge_.bus().set_fault(BusOutcome::kDone);
    bridge_.model().set_fault(emu::BridgeFault::kNone);
    // Reopening ends the one-a-second pause a timeout starts.
    link_->CloseDevices();
    open();
    EXPECT_EQ(read(7, data), 0);
    EXPECT_EQ(data, 0x70);
  }
}

TEST_P(HidBackend, UnpluggedRaisesLetsTheKernelFinishAndIsReopenedWhenBack) {
  open();
  std::future<void> removed = bridge_.unplug();
  int16_t data = 0;
  // The kernel's removal waits for our hold on its adapter node (CP2112); the
  // next transfers find the bridge going and let go at once. Until the
  // removal has begun, reads still succeed.
  bool raised = false;
  for (int i = 0; i < 50 && !raised; ++i) {
    try {
      data = 0x55;
      read(0, data);
      std::this_thread::sleep_for(50ms);
    } catch (const AdapterError& e) {
      raised = true;
      EXPECT_NE(std::string(e.what()).find("is gone"), std::string::npos) << e.what();
      EXPECT_EQ(data, 0x55);
    }
  }
  ASSERT_TRUE(raised);
  ASSERT_EQ(removed.wait_for(10s), std::future_status::ready) << "the kernel could not remove the bridge";
  EXPECT_FALSE(bridge_.present());
  EXPECT_EQ(count(Kind::kAdapterGone), 1);
  EXPECT_THROW(read(0, data, 1), AdapterError);  // the keep-alive too, while gone

  ASSERT_TRUE(bridge_.replug()) << bridge_.error();
  bridge_.bus().set_register(PluggedBridge::kChip, 0, 0x21);
  EXPECT_EQ(read(0, data), 0);
  EXPECT_EQ(data, 0x21);
  EXPECT_EQ(count(Kind::kAdapterBack), 1);
}

TEST_P(HidBackend, ASecondProgramFindsTheBridgeTakenUntilClosed) {
  open();
  const std::string node = bridge_.i2c_bus() >= 0 ? bridge_.i2c_node() : "";
  SecondProgramView view = run_second_program(bridge_.serial(), bridge_.listed_name(), node);
  ASSERT_TRUE(view.ran) << view.output;
  EXPECT_EQ(view.hid_free, 0) << view.output;
  EXPECT_EQ(view.hid_open, hid::kStatusInUse) << view.output;
  if (!node.empty()) {
    EXPECT_NE(view.i2c_open, 0) << "the kernel's adapter of a held bridge: " << view.output;
  }

  link_->CloseDevices();
  view = run_second_program(bridge_.serial(), bridge_.listed_name(), node);
  ASSERT_TRUE(view.ran) << view.output;
  EXPECT_EQ(view.hid_free, 1) << view.output;
  EXPECT_EQ(view.hid_open, 0) << view.output;
  if (!node.empty()) {
    EXPECT_EQ(view.i2c_open, 0) << view.output;
  }
}

// Only hid-cp2112 offers an I2C adapter of its own (hid-generic none).
class KernelAdapterOfTheBridge : public HidBackend {};

TEST_P(KernelAdapterOfTheBridge, APanelOnItKeepsTheBridge) {
  ASSERT_GE(bridge_.i2c_bus(), 0);
  LinuxI2cSettings s;
  s.bus = bridge_.i2c_node();
  std::string error;
  ASSERT_TRUE(resolve_bus(s, error)) << error;
  auto kernel_path = make_linux_i2c_adapter(s);
  int32_t count = 0;
  std::string names;
  kernel_path->ListFreeDevices(1, count, names);
  ASSERT_EQ(kernel_path->OpenDeviceByName(names), 0);

  names = "old";
  link_->ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(link_->OpenDeviceByName(bridge_.listed_name()), hid::kStatusInUse);
  kernel_path->CloseDevices();
  open();
}

TEST_P(HidBackend, TheKernelsOwnAdapterIsNamedOnce) {
  open();
  link_->CloseDevices();
  open();
  int n = 0;
  for (const AdapterNotice& x : notices_) n += x.text.find("another program using") != std::string::npos;
  EXPECT_EQ(n, GetParam() == BridgeKind::kCp2112 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Bridges, HidBackend, ::testing::Values(BridgeKind::kCp2112, BridgeKind::kMcp2221));
INSTANTIATE_TEST_SUITE_P(Cp2112, KernelAdapterOfTheBridge, ::testing::Values(BridgeKind::kCp2112));

}  // namespace
}  // namespace qlm::vm
