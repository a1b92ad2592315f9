// The adapter host's wrappers, each against a scripted control.
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "adapter_error.h"
#include "adapter_host.h"
#include "fake_adapter.h"
#include "forwarding_adapter.h"

namespace qlm::test {
namespace {

// The host owns its forwarding control, which refers to the fake, so a test can script the fake
// and read its calls after handing the control over. The fake is declared first and therefore
// outlives the host.
class HostOperations : public ::testing::Test {
 protected:
  FakeAdapter fake;
  AdapterHost host{std::make_unique<ForwardingAdapter>(fake)};
};

// count, names and open_status are what the fake answers; result and opened are what the host must
// make of them.
struct OpenCase {
  const char* what;
  int32_t count;
  const char* names;
  int16_t open_status;
  int16_t result;
  const char* opened;  // nullptr: OpenDeviceByName not called
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }
};

class OpenFirstFreeDevice : public HostOperations,
                            public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFirstFreeDevice, ListsThenOpensTheFirstName) {
  const OpenCase& c = GetParam();
  fake.free_count = c.count;
  fake.free_names = c.names;
  fake.open_status = c.open_status;

  EXPECT_EQ(host.OpenFirstFreeDevice(), c.result);

  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls[0], (Call{"ListFreeDevices", 1}));
  // Picks the names out of the recorded calls: rfind at position 0 tests for the prefix, whose 17
  // characters substr then cuts off. A second open would show as a second entry and fail the
  // comparison.
  const auto opens = [&] {
    std::vector<std::string> result;
    for (const Call& call : fake.calls)
      if (call.op.rfind("OpenDeviceByName:", 0) == 0) result.push_back(call.op.substr(17));
    return result;
  }();
  if (c.opened == nullptr) {
    EXPECT_TRUE(opens.empty());
  } else {
    EXPECT_EQ(opens, std::vector<std::string>{c.opened});
  }
}

// The result is -1 for a device opened and 0 otherwise, so an open status of 7 or -1 both end as
// 0. The count decides whether to open at all: with 0 the names "a,b" are ignored, while with 1 an
// empty list still opens the empty name. The name is the text before the first comma, hence "" for
// ",b".
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFirstFreeDevice,
    ::testing::Values(OpenCase{"none listed", 0, "a,b", 0, 0, nullptr},
                      OpenCase{"negative count", -1, "a", 0, 0, nullptr},
                      OpenCase{"two names", 2, "a,b", 0, -1, "a"},
                      OpenCase{"one name", 1, "USB bridge 7", 0, -1, "USB bridge 7"},
                      OpenCase{"leading comma", 1, ",b", 0, -1, ""},
                      OpenCase{"empty list", 1, "", 0, -1, ""},
                      OpenCase{"three names", 3, "x,y,z", 0, -1, "x"},
                      OpenCase{"open fails", 1, "a,b", 7, 0, "a"},
                      OpenCase{"open fails negative", 1, "a", -1, 0, "a"}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a parameter's name, so "two names"
      // becomes "two_names".
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// No device was opened before, and the close still reaches the control.
TEST_F(HostOperations, CloseDeviceCallsCloseDevicesWithoutAnOpen) {
  EXPECT_EQ(host.CloseDevice(), 0);
  EXPECT_EQ(fake.calls, std::vector<Call>{{"CloseDevices"}});
}

// ms_after is the caller's high byte after the call: it is passed by reference and comes back
// without its top bit, while the low byte stays as it was.
struct WordWriteCase {
  uint8_t ms, ls;
  int16_t word_sent;
  uint8_t ms_after;
  friend void PrintTo(const WordWriteCase& c, std::ostream* os) {
    *os << "ms " << int{c.ms} << ", ls " << int{c.ls} << ", word " << c.word_sent;
  }
};

class WriteSMBusWord : public HostOperations, public ::testing::WithParamInterface<WordWriteCase> {};

TEST_P(WriteSMBusWord, SendsTheTwosComplementWord) {
  const WordWriteCase& c = GetParam();
  uint8_t ms = c.ms, ls = c.ls;
  // A status unlike the word write's own, so that the result shows which of the two calls it came
  // from.
  fake.post_write_status = 9;

  EXPECT_EQ(host.WriteSMBusWord(0x21, ms, ls), 9);  // the PostWriteStatus status

  EXPECT_EQ(ms, c.ms_after);
  EXPECT_EQ(ls, c.ls);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], (Call{"SMBusWriteWord", 0x21, kSmbusTarget, 0, c.word_sent}));
  EXPECT_EQ(fake.calls[1].op, "PostWriteStatus");
}

// The last case traced: 0x81 and 0x80 make 0x8180, or 33152, which as a signed 16-bit word is
// 33152 - 65536 = -32384; the high byte without its top bit is 0x01.
INSTANTIATE_TEST_SUITE_P(Cases, WriteSMBusWord,
                         ::testing::Values(WordWriteCase{0x80, 0x00, -32768, 0x00},
                                           WordWriteCase{0x7F, 0xFF, 32767, 0x7F},
                                           WordWriteCase{0xFF, 0xFF, -1, 0x7F},
                                           WordWriteCase{0x01, 0x02, 258, 0x01},
                                           WordWriteCase{0x00, 0x00, 0, 0x00},
                                           WordWriteCase{0x81, 0x80, -32384, 0x01}));

// A non-zero status from the word write ends the operation: it is returned itself, and the second
// call is not made.
TEST_F(HostOperations, WriteSMBusWordReturnsAFailedStatusWithoutPostWriteStatus) {
  uint8_t ms = 1, ls = 2;
  fake.word_status = -3;
  EXPECT_EQ(host.WriteSMBusWord(5, ms, ls), -3);
  EXPECT_TRUE(fake.calls_of("PostWriteStatus").empty());
}

struct WordReadCase {
  int16_t word;
  uint8_t ms, ls;
  friend void PrintTo(const WordReadCase& c, std::ostream* os) {
    *os << "word " << c.word << ", ms " << int{c.ms} << ", ls " << int{c.ls};
  }
};

class ReadSMBusWord : public HostOperations, public ::testing::WithParamInterface<WordReadCase> {};

TEST_P(ReadSMBusWord, SplitsTheWordsBitPattern) {
  const WordReadCase& c = GetParam();
  fake.word_value = c.word;
  // Both bytes start at a value no case expects, so a byte left unwritten fails the test.
  uint8_t ms = 0x55, ls = 0x55;
  EXPECT_EQ(host.ReadSMBusWord(0x0D, ms, ls), 0);
  EXPECT_EQ(ms, c.ms);
  EXPECT_EQ(ls, c.ls);
  EXPECT_EQ(fake.calls.at(0).op, "SMBusReadWord");
  EXPECT_EQ(fake.calls.at(0).code, 0x0D);
  EXPECT_EQ(fake.calls.at(0).address, kSmbusTarget);
}

// Negative words are split by their bits, not their magnitude: -256 is 0xFF00 and gives 0xFF and
// 0x00.
INSTANTIATE_TEST_SUITE_P(Cases, ReadSMBusWord,
                         ::testing::Values(WordReadCase{-1, 0xFF, 0xFF},
                                           WordReadCase{-32768, 0x80, 0x00},
                                           WordReadCase{32767, 0x7F, 0xFF},
                                           WordReadCase{258, 0x01, 0x02},
                                           WordReadCase{0, 0x00, 0x00},
                                           WordReadCase{-256, 0xFF, 0x00}));

// The fake has a word ready, yet with status 4 neither 0x12 nor 0x34 may reach the caller.
TEST_F(HostOperations, ReadSMBusWordLeavesTheBytesOnAFailedStatus) {
  fake.word_status = 4;
  fake.word_value = 0x1234;
  uint8_t ms = 0xAB, ls = 0xCD;
  EXPECT_EQ(host.ReadSMBusWord(1, ms, ls), 4);
  EXPECT_EQ(ms, 0xAB);
  EXPECT_EQ(ls, 0xCD);
}

// The old text is replaced, not added to, and small values keep their leading zero: 0x00 and 0x0A
// give "000A".
TEST_F(HostOperations, ReadSMBusBlockGivesUpperCaseHexPairs) {
  fake.block = {0x00, 0x0A, 0xFF};
  std::string response = "old";
  EXPECT_EQ(host.ReadSMBusBlock(0x44, response), 0);
  EXPECT_EQ(response, "000AFF");
  const Call& call = fake.calls.at(0);
  EXPECT_EQ(call.code, 0x44);
  EXPECT_EQ(call.address, kSmbusTarget);
  EXPECT_EQ(call.data, static_cast<int16_t>(kBlockBufferSize));  // 129 bytes handed in
}

// Unlike the word read, which leaves its outputs alone on failure, the block read clears the
// caller's text.
TEST_F(HostOperations, ReadSMBusBlockEmptiesTheResponseOnAFailedStatus) {
  fake.block_status = 2;
  fake.block = {1, 2};
  std::string response = "left over text";
  EXPECT_EQ(host.ReadSMBusBlock(1, response), 2);
  EXPECT_EQ(response, "");
}

// The reported length governs, not the bytes present: three bytes are there, but a length of 0 or
// below yields an empty text and still the status 0.
TEST_F(HostOperations, ReadSMBusBlockAppendsNothingForALengthOfZeroOrLess) {
  for (int16_t length : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
    fake.block = {1, 2, 3};
    fake.block_length = length;
    std::string response = "x";
    EXPECT_EQ(host.ReadSMBusBlock(1, response), 0) << length;
    EXPECT_EQ(response, "") << length;
  }
}

// The largest length that fits: 129 bytes become 258 characters without an error.
TEST_F(HostOperations, ReadSMBusBlockReadsAWholeBufferOf129) {
  fake.block.assign(kBlockBufferSize, 0xA5);
  std::string response;
  EXPECT_EQ(host.ReadSMBusBlock(1, response), 0);
  EXPECT_EQ(response.size(), 2 * kBlockBufferSize);
}

// The control swaps in a buffer of 3 bytes but reports 5. The bytes are converted one after
// another into the caller's text, so the three that exist are there when the fourth raises.
TEST_F(HostOperations, ReadSMBusBlockRaisesPastAReplacedBufferKeepingTheTextSoFar) {
  fake.replace_buffer = std::vector<uint8_t>{0x01, 0xB2, 0x03};
  fake.block_length = 5;
  std::string response = "old";
  EXPECT_THROW(host.ReadSMBusBlock(1, response), AdapterError);
  EXPECT_EQ(response, "01B203");
}

TEST_F(HostOperations, ReadSMBusBlockRaisesPastTheOriginalBuffer) {
  fake.block.assign(kBlockBufferSize, 0x11);
  // One more than the buffer holds, 130 against 129: the whole buffer is converted before the
  // error.
  fake.block_length = static_cast<int16_t>(kBlockBufferSize + 1);
  std::string response;
  EXPECT_THROW(host.ReadSMBusBlock(1, response), AdapterError);
  EXPECT_EQ(response.size(), 2 * kBlockBufferSize);
}

// Here the caller's array is the limit: 6 bytes arrive for 4 places. The length is stored before
// the copying and so reads 6 even though the call raises after the fourth byte.
TEST_F(HostOperations, ReadSMBusByteArrayFillsTheCallersArrayThenRaisesPastItsEnd) {
  fake.block = {10, 11, 12, 13, 14, 15};
  std::array<uint8_t, 4> data{};
  int16_t length = -7;
  EXPECT_THROW(host.ReadSMBusByteArray(1, data, length), AdapterError);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(data, (std::array<uint8_t, 4>{10, 11, 12, 13}));
}

TEST_F(HostOperations, ReadSMBusByteArrayStoresTheBlockAndItsLength) {
  fake.block = {7, 8};
  std::array<uint8_t, 4> data{1, 1, 1, 1};
  int16_t length = 0;
  EXPECT_EQ(host.ReadSMBusByteArray(0x30, data, length), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(data, (std::array<uint8_t, 4>{7, 8, 1, 1}));  // never resized, rest untouched
}

// The status is looked at before either output is written, so both the length and the array keep
// their old values.
TEST_F(HostOperations, ReadSMBusByteArrayLeavesEverythingOnAFailedStatus) {
  fake.block_status = -2;
  fake.block = {7, 8};
  std::array<uint8_t, 2> data{3, 4};
  int16_t length = 99;
  EXPECT_EQ(host.ReadSMBusByteArray(1, data, length), -2);
  EXPECT_EQ(length, 99);
  EXPECT_EQ(data, (std::array<uint8_t, 2>{3, 4}));
}

// Now the block's buffer is the shorter one: 2 bytes with a reported length of 3, in an array with
// room for 8. The third read raises, leaving data[2] at its initial 0.
TEST_F(HostOperations, ReadSMBusByteArrayRaisesPastAReplacedBuffer) {
  fake.replace_buffer = std::vector<uint8_t>{5, 6};
  fake.block_length = 3;
  std::array<uint8_t, 8> data{};
  int16_t length = 0;
  EXPECT_THROW(host.ReadSMBusByteArray(1, data, length), AdapterError);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(data[0], 5);
  EXPECT_EQ(data[1], 6);
  EXPECT_EQ(data[2], 0);
}

TEST_F(HostOperations, I2CWriteSendsRegisterAndDataToAddress160) {
  fake.transfer_status = 3;
  // The first and last arguments take differing values while the expected call stays the same,
  // which shows that they have no influence on what is sent.
  for (int16_t unused : {int16_t{9}, int16_t{0}, int16_t{-5}}) {
    fake.calls.clear();
    int16_t b2 = unused, b3 = 3, b4 = 4, b5 = unused;
    EXPECT_EQ(host.I2CWrite(b2, b3, b4, b5), 3);
    EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 160, 3, 4})});
  }
}

// The setting travels unchanged in the address place, -1 included, and the caller's variable is
// not altered.
TEST_F(HostOperations, SetEEVccBitPassesTheSettingAsTheAddress) {
  for (int16_t setting : {int16_t{1}, int16_t{0}, int16_t{-1}}) {
    fake.calls.clear();
    int16_t value = setting;
    host.Set_LX5500_EEVccBit(value);
    EXPECT_EQ(fake.calls,
              std::vector<Call>{(Call{"MiscCommand", kMiscEepromSupply, setting, 0, 0})});
    EXPECT_EQ(value, setting);
  }
}

TEST_F(HostOperations, WriteSMBusByteArraySendsTheArrayAndACopyOfTheLength) {
  fake.block_status = 6;
  std::vector<uint8_t> data{1, 2, 3};
  // Shorter than the array on purpose: the control must receive the length 2 along with all 3
  // bytes, so the host neither trims the array nor corrects the length.
  const int16_t length = 2;
  EXPECT_EQ(host.WriteSMBusByteArray(0x12, data, length), 6);
  ASSERT_EQ(fake.calls.size(), 1u);
  // op, command, target, length, array size
  EXPECT_EQ(fake.calls[0], (Call{"SMBusWriteBlock", 0x12, kSmbusTarget, 2, 3}));
}

// raise_in names the control's operation that throws; the host must let the error out rather than
// turn it into a status such as the 0 of a failed open.
TEST_F(HostOperations, ErrorsOfTheControlPassThrough) {
  fake.raise_in = "ListFreeDevices";
  EXPECT_THROW(host.OpenFirstFreeDevice(), AdapterError);
  fake.raise_in = "CloseDevices";
  EXPECT_THROW(host.CloseDevice(), AdapterError);
}

}  // namespace
}  // namespace qlm::test
