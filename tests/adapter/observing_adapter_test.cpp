// The observing decorator: what reaches the caller is what the wrapped control
// did, and each record shows the call as the caller saw it.
#include <gtest/gtest.h>

#include <vector>

#include "adapter_error.h"
#include "fake_adapter.h"
#include "observing_adapter.h"

namespace qlm::test {
namespace {

// Drives an ObservingAdapter around a FakeAdapter and compares what the caller gets back with the
// records made before and after the wrapped control runs. The fixture's callbacks copy those
// records into two vectors, so the same index in before and after stands for the same call. A test
// sets the fake's fields, calls through observing and then reads the vectors. The last test leaves
// the fixture aside and gives the decorator ownership of its control.
class Observing : public ::testing::Test {
 protected:
  FakeAdapter fake;
  std::vector<AdapterCall> before, after;
  // The callback for finished calls comes first; the one for calls about to start is second and
  // can be left out. Declared after the fake and the vectors, since it uses them and must be
  // destroyed before them.
  ObservingAdapter observing{fake, [this](const AdapterCall& c) { after.push_back(c); },
                             [this](const AdapterCall& c) { before.push_back(c); }};
};

TEST_F(Observing, ACallThatReturnsIsRecordedWithItsArgumentsAfterTheCallAndItsStatus) {
  fake.registers[16] = 0x5A;
  fake.transfer_status = 3;  // non-zero status: the fake stores nothing
  // The failed first read must leave this 7 alone, so the two records differ in data (7, then
  // 0x5A) as well as in status.
  int16_t data = 7;
  EXPECT_EQ(observing.MiscCommand(kMiscByteRead, 2, 16, data), 3);
  fake.transfer_status = 0;
  EXPECT_EQ(observing.MiscCommand(kMiscByteRead, 2, 16, data), 0);
  EXPECT_EQ(data, 0x5A);

  // ASSERT stops the test here, because the indexing below would run past a shorter vector.
  ASSERT_EQ(after.size(), 2u);
  const AdapterCall& read = after[1];
  EXPECT_EQ(read.operation, AdapterOperation::kMiscCommand);
  EXPECT_EQ(read.code, kMiscByteRead);
  EXPECT_EQ(read.address, 2);
  EXPECT_EQ(read.reg, 16);
  EXPECT_EQ(read.data, 0x5A);
  // Compared as an optional, so a missing status fails instead of passing for 0.
  EXPECT_EQ(read.status, std::optional<int16_t>(0));
  EXPECT_FALSE(read.raised());
  EXPECT_EQ(after[0].status, std::optional<int16_t>(3));
  EXPECT_EQ(after[0].data, 7);

  // The record made before the call holds the value handed in and no outcome.
  ASSERT_EQ(before.size(), 2u);
  // Still 7, as the first read stored nothing; 0x5A here would mean the record was taken too late.
  EXPECT_EQ(before[1].data, 7);
  EXPECT_FALSE(before[1].status.has_value());
  EXPECT_FALSE(before[1].raised());
}

TEST_F(Observing, ACallThatRaisesIsRecordedWithTheMessageAndTheErrorGoesOnUnchanged) {
  // With 1, the first MiscCommand raises.
  fake.raise_at_misc = 1;
  fake.raise_text = "adapter unplugged";
  int16_t data = 4;
  try {
    observing.MiscCommand(kMiscByteWrite, 6, 24, data);
    FAIL() << "the error was swallowed";
  } catch (const AdapterError& error) {
    EXPECT_STREQ(error.what(), "adapter unplugged");
  }
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].error, std::optional<std::string>("adapter unplugged"));
  // A call that raised has an error and no status; one that returned a result has the reverse.
  EXPECT_FALSE(after[0].status.has_value());
  EXPECT_EQ(after[0].address, 6);
  EXPECT_EQ(after[0].reg, 24);
  EXPECT_EQ(after[0].data, 4);
}

TEST_F(Observing, OperationsWithoutAResultHaveNoStatusAndOutArgumentsAreTheNewOnes) {
  fake.free_count = 2;
  fake.free_names = "a,b";
  int32_t count = 0;
  std::string names = "old";
  observing.ListFreeDevices(1, count, names);
  observing.CloseDevices();
  // Set only now, so the same operation is recorded once returning and once raising.
  fake.raise_in = "CloseDevices";
  EXPECT_THROW(observing.CloseDevices(), AdapterError);

  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].operation, AdapterOperation::kListFreeDevices);
  EXPECT_EQ(after[0].count, 2);
  EXPECT_EQ(after[0].names, "a,b");
  // The caller's string has been overwritten since, so the record must hold its own copy of the
  // text.
  EXPECT_EQ(before[0].names, "old");
  for (const AdapterCall& c : {after[0], after[1]}) {
    EXPECT_FALSE(c.status.has_value());
    EXPECT_FALSE(c.raised());
  }
  EXPECT_EQ(after[2].operation, AdapterOperation::kCloseDevices);
  // No raise_text was set, so the fake's default message names the operation.
  EXPECT_EQ(after[2].error, std::optional<std::string>("fake adapter failed in CloseDevices"));
}

TEST_F(Observing, ABlockIsRecordedAsTheFirstLengthBytesOfTheBufferAfterTheCall) {
  fake.block = {0x00, 0x0A, 0xFF};
  // The 0x11 filler would show up in the record if more than the reported length were copied.
  std::vector<uint8_t> buffer(kBlockBufferSize, 0x11);
  int16_t length = 0;
  EXPECT_EQ(observing.SMBusReadBlock(0x11, buffer, length, kSmbusTarget), 0);
  // A length past the array (a control that replaced it by a short one) is clamped.
  fake.block.clear();
  fake.replace_buffer = std::vector<uint8_t>{0xC0};
  fake.block_length = 9;
  EXPECT_EQ(observing.SMBusReadBlock(0x11, buffer, length, kSmbusTarget), 0);

  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].length, 3);
  EXPECT_EQ(after[0].command, 0x11);
  EXPECT_EQ(after[0].target, kSmbusTarget);
  EXPECT_EQ(after[0].bytes, (std::vector<uint8_t>{0x00, 0x0A, 0xFF}));
  // The length stays as the control reported it, while the bytes stop at the array's end: 9
  // reported, 1 present, 1 recorded.
  EXPECT_EQ(after[1].length, 9);
  EXPECT_EQ(after[1].bytes, std::vector<uint8_t>{0xC0});
  EXPECT_EQ(before[0].length, 0);
}

TEST(ObservingOwner, AnOwningDecoratorDestroysItsControlAndNeedsNoObserverBeforeTheCall) {
  struct Counted : FakeAdapter {
    explicit Counted(int& gone) : gone_(gone) {}
    ~Counted() override { ++gone_; }
    int& gone_;
  };
  // Declared outside the inner block because Counted's destructor writes to it when the owner
  // goes.
  int gone = 0;
  int seen = 0;
  {
    ObservingAdapter owner(std::make_unique<Counted>(gone), [&](const AdapterCall&) { ++seen; });
    EXPECT_EQ(owner.PostWriteStatus(), 0);
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(gone, 1);
}

}  // namespace
}  // namespace qlm::test
