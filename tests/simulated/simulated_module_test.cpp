// The simulated module as an adapter: listing, open and close, addressing,
// statuses, fault injection and determinism.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter_error.h"
#include "simulated_fixture.h"
#include "simulated_module.h"

namespace qlm::test {
namespace {

TEST(SimulatedModuleAdapter, ListsOneFreeAdapterOnlyWhileClosed) {
  SimulatedModule module;
  // The starting values -1 and "stale" differ from all expected results, so a call that leaves its
  // outputs untouched cannot pass.
  int32_t count = -1;
  std::string names = "stale";
  module.ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(names, SimulatedModule::kAdapterName);

  // A wrong name must leave the module closed, so the open with the right name still starts from a
  // closed module.
  EXPECT_NE(module.OpenDeviceByName("Another adapter"), 0);
  EXPECT_FALSE(module.is_open());
  EXPECT_EQ(module.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  EXPECT_TRUE(module.is_open());
  // With the adapter taken, the count must drop to 0 and the text from the first listing must be
  // cleared, not left in place.
  module.ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, "");

  module.CloseDevices();
  module.CloseDevices();  // harmless when closed
  EXPECT_FALSE(module.is_open());
  module.ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 1);
}

TEST(SimulatedModuleAdapter, ClosedModuleRefusesEveryTransfer) {
  SimulatedModule module;
  // 0x1234 does not fit in a byte, so no byte read could yield it; finding it unchanged shows that
  // the refused read stored nothing.
  int16_t data = 0x1234;
  EXPECT_NE(module.MiscCommand(kMiscByteRead, 2, 0, data), 0);
  EXPECT_EQ(data, 0x1234);
  EXPECT_NE(module.MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  data = 0x10;
  EXPECT_NE(module.MiscCommand(kMiscByteWrite, 2, 8 * 15, data), 0);
  // The refused write is checked after opening, through peek, which needs no bus transfer. 8 * 15
  // is register byte 120: register 15, port 0.
  ASSERT_EQ(module.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  EXPECT_EQ(module.peek(8 * 15), 0) << "a refused write reached the chip";
}

TEST_F(SimulatedModuleTest, EepromSupplySucceedsAndUnknownCodesFail) {
  int16_t data = 0;
  EXPECT_EQ(module.MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_TRUE(module.eeprom_supply());
  EXPECT_NE(module.MiscCommand(3, 2, 0, data), 0);
  EXPECT_NE(module.MiscCommand(-1, 2, 0, data), 0);
}

TEST_F(SimulatedModuleTest, SmbusTargetHasNoDevice) {
  // The word and the zeroed buffer below are preset so that the comparisons show whether a failed
  // read stored anything or resized the buffer.
  int16_t word = 0x55;
  EXPECT_NE(module.SMBusWriteWord(0x09, 0x1234, kSmbusTarget), 0);
  EXPECT_NE(module.PostWriteStatus(), 0);
  EXPECT_NE(module.SMBusReadWord(0x09, word, kSmbusTarget), 0);
  EXPECT_EQ(word, 0x55);
  EXPECT_NE(module.SMBusWriteBlock(0x20, {1, 2, 3}, 3, kSmbusTarget), 0);
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 0;
  EXPECT_NE(module.SMBusReadBlock(0x20, buffer, length, kSmbusTarget), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kBlockBufferSize, 0));
}

// Bus address values at which nothing answers: the chip sits at 7-bit address 1 only.
class SimulatedAddressTest : public SimulatedModuleTest,
                             public ::testing::WithParamInterface<int16_t> {};

// Some parameters catch a narrowed address: 258 is 0x102, whose low byte is 2, the chip's own
// value, so comparing only the low byte would wrongly answer.
TEST_P(SimulatedAddressTest, OtherAddressGetsNoAnswerAndKeepsData) {
  int16_t data = 0x1234;
  EXPECT_NE(module.MiscCommand(kMiscByteRead, GetParam(), 0, data), 0);
  EXPECT_EQ(data, 0x1234);
  data = 0x3F;
  EXPECT_NE(module.MiscCommand(kMiscByteWrite, GetParam(), 8 * 15, data), 0);
  EXPECT_EQ(module.peek(8 * 15), 0);
}

// 1: the panel's keep-alive (7-bit address 0); 3: odd, no shifted address.
INSTANTIATE_TEST_SUITE_P(Addresses, SimulatedAddressTest,
                         ::testing::Values<int16_t>(0, 1, 3, 4, 62, 254, 256, 258, -2));

TEST(SimulatedModuleAdapter, AnswersAtItsConfiguredAddress) {
  SimulatedModuleOptions options;
  // The option takes the 7-bit address, while MiscCommand takes it shifted left by one: 5 is
  // reached at 10, and the default's value 2 must then fail.
  options.chip_address = 5;
  SimulatedModule module(options);
  ASSERT_EQ(module.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = -1;
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, 10, 0, data), 0);
  EXPECT_EQ(data, module.peek(0));
  EXPECT_NE(module.MiscCommand(kMiscByteRead, 2, 0, data), 0);
}

TEST_F(SimulatedModuleTest, RefusesRegisterBytesAndDataOutOfRange) {
  int16_t data = 0x1234;
  // Valid register bytes run from 0 to 127 (16 registers of eight ports), so 128 and -1 are the
  // nearest values outside each end.
  EXPECT_NE(module.MiscCommand(kMiscByteRead, kChipAddressValue, 128, data), 0);
  EXPECT_NE(module.MiscCommand(kMiscByteRead, kChipAddressValue, -1, data), 0);
  EXPECT_EQ(data, 0x1234);
  // Cut to a byte, these would become 0, 255 and 0x7E. The status check catches each one, and the
  // last would also show up in the read after the loop.
  for (int16_t bad : {int16_t{256}, int16_t{-1}, int16_t{0x7E7E}}) {
    data = bad;
    EXPECT_NE(module.MiscCommand(kMiscByteWrite, kChipAddressValue, 8 * 15, data), 0) << bad;
  }
  EXPECT_EQ(read(8 * 15), 0) << "a value that is no byte was written";
}

TEST_F(SimulatedModuleTest, ByteReadsComeBackAsBytes) {
  // The module's clock callback holds a reference to now, so this assignment alone moves its time
  // to 3000 ms.
  now = 3000;
  for (int reg = 0; reg < 128; ++reg) {
    const int16_t v = read(reg);
    // Data travels in a signed 16-bit value; a sign-extended byte such as 0x80 would arrive as
    // -128 and fail here.
    EXPECT_GE(v, 0) << reg;
    EXPECT_LE(v, 255) << reg;
  }
}

TEST_F(SimulatedModuleTest, FailedTransfersMoveNoDataUntilEnded) {
  // The given status comes back unchanged from each transfer. MiscCommand is called directly
  // because the fixture's read and write expect status 0.
  module.fail_transfers(7);
  int16_t data = 0x1234;
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 7);
  EXPECT_EQ(data, 0x1234);
  data = 0x3F;
  EXPECT_EQ(module.MiscCommand(kMiscByteWrite, kChipAddressValue, 8 * 15, data), 7);
  // peek looks past the injected failure, which would also make an ordinary read fail.
  EXPECT_EQ(module.peek(8 * 15), 0);

  module.fail_transfers(0);
  write(8 * 15, 0x3E);
  EXPECT_EQ(read(8 * 15), 0x3E);
}

TEST_F(SimulatedModuleTest, RaisesAtTheNthTransferOnly) {
  // Counting starts here: the read below is transfer 1, the one to address 1 is transfer 2, and
  // the read of register byte 40 is the third, which throws.
  module.raise_at_transfer(3);
  int16_t data = 0;
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 0);
  // A transfer to another address counts too.
  EXPECT_NE(module.MiscCommand(kMiscByteRead, 1, 0, data), 0);
  try {
    module.MiscCommand(kMiscByteRead, kChipAddressValue, 40, data);
    FAIL() << "no error at the third transfer";
  } catch (const AdapterError& e) {
    // Register byte 40 is used only in the failing call, so finding it in the message shows that
    // the error names the right transfer.
    EXPECT_NE(std::string(e.what()).find("register byte 40"), std::string::npos) << e.what();
  }
  // Code 0 is no byte transfer, and the fault fires once.
  EXPECT_EQ(module.MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 0);
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 0);
}

TEST_F(SimulatedModuleTest, RaiseAtZeroCancels) {
  module.raise_at_transfer(1);
  // Without this cancel, the next read would be transfer 1 and would throw.
  module.raise_at_transfer(0);
  int16_t data = 0;
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 0);
}

TEST_F(SimulatedModuleTest, VanishedAdapterRaisesInEveryOperation) {
  module.disappear();
  EXPECT_FALSE(module.present());
  // Each name is also searched for in the error's text below, so it must be spelled exactly as the
  // operation is.
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"SMBusWriteWord", [&] { module.SMBusWriteWord(1, 2, kSmbusTarget); }},
      {"SMBusReadWord", [&] { int16_t w; module.SMBusReadWord(1, w, kSmbusTarget); }},
      {"SMBusWriteBlock", [&] { module.SMBusWriteBlock(1, {1}, 1, kSmbusTarget); }},
      {"SMBusReadBlock",
       [&] {
         std::vector<uint8_t> b(kBlockBufferSize);
         int16_t n;
         module.SMBusReadBlock(1, b, n, kSmbusTarget);
       }},
      {"OpenDeviceByName", [&] { module.OpenDeviceByName(SimulatedModule::kAdapterName); }},
      {"CloseDevices", [&] { module.CloseDevices(); }},
      {"ListFreeDevices",
       [&] {
         int32_t c;
         std::string n;
         module.ListFreeDevices(1, c, n);
       }},
      {"MiscCommand", [&] { int16_t d; module.MiscCommand(kMiscByteRead, 2, 0, d); }},
      {"PostWriteStatus", [&] { module.PostWriteStatus(); }},
  };
  for (const auto& [name, call] : operations) {
    // The try sits inside the loop and ADD_FAILURE does not end the test, so one operation that
    // fails to throw does not hide the others.
    try {
      call();
      ADD_FAILURE() << name << " did not raise";
    } catch (const AdapterError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST_F(SimulatedModuleTest, ReappearedAdapterIsOpenedAgainByTheNextCallAndTheChipKeepsItsState) {
  std::vector<AdapterNotice> notices;
  SimulatedModuleOptions options;
  // The callback has to be in the options before construction, so this test builds its own module.
  // The list is declared first because the callback refers to it and it must outlive the module.
  options.notices = [&](const AdapterNotice& n) { notices.push_back(n); };
  SimulatedModule replugged(options);
  ASSERT_EQ(replugged.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = 0x20;
  ASSERT_EQ(replugged.MiscCommand(kMiscByteWrite, kChipAddressValue, 8 * 15, data), 0);
  replugged.disappear();
  replugged.reappear();
  EXPECT_TRUE(replugged.present());
  EXPECT_FALSE(replugged.is_open());  // not until something calls it
  EXPECT_EQ(replugged.MiscCommand(kMiscByteRead, kChipAddressValue, 8 * 15, data), 0);
  EXPECT_TRUE(replugged.is_open());
  EXPECT_EQ(data, 0x20);
  EXPECT_FALSE(replugged.eeprom_supply());
  // The exact count shows that the initial open and the write send no notice; the order must be
  // gone, then back.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, AdapterNotice::Kind::kAdapterGone);
  EXPECT_EQ(notices[1].kind, AdapterNotice::Kind::kAdapterBack);
}

TEST_F(SimulatedModuleTest, AnAdapterClosedWhenPulledComesBackClosedAndFree) {
  write(8 * 15, 0x20);
  module.CloseDevices();
  module.disappear();
  module.reappear();
  int16_t data = 0;
  // An adapter that was closed when pulled is not reopened by a transfer, unlike one that was
  // open; it needs OpenDeviceByName again.
  EXPECT_NE(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), 0);
  EXPECT_FALSE(module.is_open());
  int32_t count = 0;
  std::string names;
  module.ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(names, SimulatedModule::kAdapterName);
  ASSERT_EQ(module.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  // The value written before closing is still there, so neither closing nor unplugging resets the
  // chip's registers.
  EXPECT_EQ(read(8 * 15), 0x20);
}

// Every register byte at a series of clock readings.
std::vector<int16_t> dump_over_time(uint64_t seed) {
  // The module reads this variable through a reference, so the loop below drives its time; it is
  // declared first to outlive the module.
  uint64_t clock = 0;
  SimulatedModuleOptions o;
  o.seed = seed;
  o.clock_ms = [&clock] { return clock; };
  SimulatedModule module(o);
  module.OpenDeviceByName(SimulatedModule::kAdapterName);
  std::vector<int16_t> values;
  // The step matters: 82 * 37 is 3034, so the write below is reached exactly once. Another step
  // could skip it silently. The 163 passes of 128 reads give 20864 values.
  for (clock = 0; clock < 6000; clock += 37) {
    if (clock == 3034) {  // a write in the middle: all ports off and on again
      // MiscCommand takes its data by reference, so even a write needs a variable. Both writes
      // happen at the same clock reading.
      int16_t v = 0x02;
      module.MiscCommand(kMiscByteWrite, 2, 8, v);
      v = 0;
      module.MiscCommand(kMiscByteWrite, 2, 8, v);
    }
    for (int16_t reg = 0; reg < 128; ++reg) {
      // Statuses are ignored here; resetting to 0 keeps a failed read from repeating the previous
      // register's value.
      int16_t data = 0;
      module.MiscCommand(kMiscByteRead, 2, reg, data);
      values.push_back(data);
    }
  }
  return values;
}

TEST(SimulatedModuleDeterminism, SameClockAndSeedGiveTheSameReads) {
  // Each call builds a new module and clock, so equal dumps show that nothing depends on real time
  // or carries over between modules.
  EXPECT_EQ(dump_over_time(1), dump_over_time(1));
  EXPECT_NE(dump_over_time(1), dump_over_time(2)) << "the seed changes no noise";
}

TEST(SimulatedModuleDefault, RunsOnTheSteadyClock) {
  auto control = make_simulated_module();
  ASSERT_EQ(control->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = -1;
  EXPECT_EQ(control->MiscCommand(kMiscByteRead, 2, 0, data), 0);
  // Only the low four bits are compared, revision in bits 2-3 and id in bits 0-1, because the
  // upper bits include port fault bits, which can change as real time passes.
  EXPECT_EQ(data & 0x0F, (SimulatedChip::kChipRevision << 2) | SimulatedChip::kChipId);
}

}  // namespace
}  // namespace qlm::test
