// The call trace: one line per call, written as the call returns, flushed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "adapter_error.h"
#include "call_trace.h"
#include "fake_adapter.h"
#include "observing_adapter.h"
#include "printable_text.h"
#include "stream_text_output.h"

namespace qlm::test {
namespace {

// What a program says once when the trace's destination stops taking lines.
constexpr const char* kTraceUnwritableNotice =
    "qlm6610-panel: the trace can no longer be written; it stops here";

// Calls go through trace, whose observer turns a finished call's record into one line of text and
// hands it to text, which writes it to out for the tests to compare whole. The member order
// matters: text refers to out, and trace uses both fake and text, so what is used is built first
// and destroyed last. Tests of flushing and of a full destination build the same chain over a real
// stream of their own.
class TraceFormat : public ::testing::Test {
 protected:
  FakeAdapter fake;
  std::ostringstream out;
  StreamTextOutput text{out, kTraceUnwritableNotice};
  ObservingAdapter trace{fake, trace_calls_to(text)};
};

// Data starts at 0 and the register holds 5, so data=5 can only come from a line formatted after
// the call.
TEST_F(TraceFormat, MiscCommandShowsTheDataAfterTheCall) {
  fake.registers[16] = 5;
  int16_t data = 0;
  EXPECT_EQ(trace.MiscCommand(kMiscByteRead, 2, 16, data), 0);
  EXPECT_EQ(data, 5);
  EXPECT_EQ(out.str(), "MiscCommand code=2 address=2 register=16 data=5 -> 0\n");
}

TEST_F(TraceFormat, NegativeValuesAndStatusesAreDecimal) {
  fake.transfer_status = -7;
  int16_t data = -3;
  // An address of -1 is traced as handed in; read as an unsigned 16-bit number it would show as
  // 65535.
  EXPECT_EQ(trace.MiscCommand(kMiscByteWrite, -1, 120, data), -7);
  EXPECT_EQ(out.str(), "MiscCommand code=1 address=-1 register=120 data=-3 -> -7\n");
}

TEST_F(TraceFormat, EveryOperationHasItsLine) {
  fake.free_count = 1;
  fake.free_names = "x";
  fake.word_value = -2;
  fake.post_write_status = 4;
  fake.block = {0x00, 0x0A, 0xFF};
  int32_t count = 0;
  std::string names;
  int16_t word = 0, length = 0;
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);

  trace.ListFreeDevices(1, count, names);
  // The quotes inside the name must come out with a backslash, or the end of the quoted field
  // could not be told.
  trace.OpenDeviceByName("a \"q\"");
  // -32768 is the lowest int16_t and checks that the sign survives at the edge of the range.
  trace.SMBusWriteWord(3, -32768, kSmbusTarget);
  trace.PostWriteStatus();
  trace.SMBusReadWord(9, word, kSmbusTarget);
  // Three bytes are passed with a length of 2, so the line ends in AB01 and the 02 is left out.
  trace.SMBusWriteBlock(0x10, {0xAB, 0x01, 0x02}, 2, kSmbusTarget);
  trace.SMBusReadBlock(0x11, buffer, length, kSmbusTarget);
  trace.CloseDevices();

  // Numbers are decimal, so command 0x10 reads 16, while block bytes are two hex digits without
  // separators. The two operations without a result have no arrow when they succeed.
  EXPECT_EQ(out.str(),
            "ListFreeDevices mode=1 count=1 names=\"x\"\n"
            "OpenDeviceByName name=\"a \\\"q\\\"\" -> 0\n"
            "SMBusWriteWord command=3 word=-32768 target=22 -> 0\n"
            "PostWriteStatus -> 4\n"
            "SMBusReadWord command=9 word=-2 target=22 -> 0\n"
            "SMBusWriteBlock command=16 length=2 target=22 bytes=AB01 -> 0\n"
            "SMBusReadBlock command=17 length=3 target=22 bytes=000AFF -> 0\n"
            "CloseDevices\n");
}

TEST_F(TraceFormat, TextsAreEscapedSoACallStaysOnOneLine) {
  fake.free_count = 2;
  // A raw line feed would split the call over two lines, so both control characters must appear as
  // \x0D and \x0A.
  fake.free_names = "a\r\nb";
  int32_t count = 0;
  std::string names;
  trace.ListFreeDevices(1, count, names);
  EXPECT_EQ(out.str(), "ListFreeDevices mode=1 count=2 names=\"a\\x0D\\x0Ab\"\n");
}

TEST_F(TraceFormat, BlockBytesAreClampedToTheBuffer) {
  EXPECT_EQ(trace_hex({1, 2}, 5), "0102");
  EXPECT_EQ(trace_hex({1, 2}, 0), "");
  // A negative length must count as empty before it is compared as a size; turned into an unsigned
  // number it would be huge and let the whole buffer through as 0102.
  EXPECT_EQ(trace_hex({1, 2}, -4), "");
  fake.replace_buffer = std::vector<uint8_t>{0xC0};
  // The control claims 9 bytes but leaves an array of one, so the line shows length=9 beside the
  // single byte C0.
  fake.block_length = 9;
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 0;
  trace.SMBusReadBlock(1, buffer, length, kSmbusTarget);
  EXPECT_EQ(out.str(), "SMBusReadBlock command=1 length=9 target=22 bytes=C0 -> 0\n");
}

TEST_F(TraceFormat, ARaisedErrorEndsTheLineAndPropagates) {
  fake.raise_at_misc = 1;
  fake.raise_text = "adapter unplugged";
  int16_t data = 0;
  try {
    trace.MiscCommand(kMiscByteRead, 2, 8, data);
    FAIL() << "the error was swallowed";
  } catch (const AdapterError& error) {
    EXPECT_STREQ(error.what(), "adapter unplugged");
  }
  // The error text takes the place of the status after the arrow, and data is shown as the failed
  // call left it.
  EXPECT_EQ(out.str(), "MiscCommand code=2 address=2 register=8 data=0 -> error: adapter unplugged\n");
}

TEST_F(TraceFormat, ErrorsOfOperationsWithoutAResultAreTracedToo) {
  fake.raise_in = "CloseDevices";
  fake.raise_text = "gone";
  EXPECT_THROW(trace.CloseDevices(), AdapterError);
  // raise_text stays "gone" from above; only the operation that raises changes.
  fake.raise_in = "ListFreeDevices";
  int32_t count = 0;
  std::string names;
  EXPECT_THROW(trace.ListFreeDevices(1, count, names), AdapterError);
  // An operation without a result gets an arrow only when it raises. Its out arguments are still
  // printed, here with the values the caller passed in.
  EXPECT_EQ(out.str(),
            "CloseDevices -> error: gone\n"
            "ListFreeDevices mode=1 count=0 names=\"\" -> error: gone\n");
}

// Identical calls in a row are neither merged nor dropped.
TEST_F(TraceFormat, OneLinePerCall) {
  int16_t data = 0;
  for (int i = 0; i < 3; ++i) trace.MiscCommand(kMiscByteRead, 1, 0, data);
  EXPECT_EQ(out.str(),
            "MiscCommand code=2 address=1 register=0 data=0 -> 0\n"
            "MiscCommand code=2 address=1 register=0 data=0 -> 0\n"
            "MiscCommand code=2 address=1 register=0 data=0 -> 0\n");
}

TEST(TraceFlush, EachLineIsInTheFileAsSoonAsTheCallReturns) {
  // The process id keeps test runs that share the temporary directory from writing to the same
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("qlm_trace_flush_" + std::to_string(::getpid()) + ".txt");
  FakeAdapter fake;
  {
    std::ofstream file(path);
    StreamTextOutput text(file, kTraceUnwritableNotice);
    ObservingAdapter trace(fake, trace_calls_to(text));
    // Opens the file anew on each use, so it sees only what has left the writer's buffer; a line
    // not yet flushed would be missing.
    auto contents = [&] {
      std::ifstream in(path);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    trace.CloseDevices();
    EXPECT_EQ(contents(), "CloseDevices\n");
    int16_t data = 0;
    trace.MiscCommand(kMiscByteRead, 2, 0, data);
    EXPECT_EQ(contents(), "CloseDevices\nMiscCommand code=2 address=2 register=0 data=0 -> 0\n");
    fake.raise_in = "PostWriteStatus";
    fake.raise_text = "boom";
    // The line must be in the file even when the call ends by raising, which is when a trace is
    // needed most.
    EXPECT_THROW(trace.PostWriteStatus(), AdapterError);
    EXPECT_EQ(contents(),
              "CloseDevices\nMiscCommand code=2 address=2 register=0 data=0 -> 0\n"
              "PostWriteStatus -> error: boom\n");
  }
  // The block above has closed the stream by now, so the file is removed after its last use.
  std::filesystem::remove(path);
}

TEST(TraceFull, ATraceThatCannotBeWrittenIsSaidOnceAndTheCallsGoOn) {
  // On Linux /dev/full opens normally but fails writes as a full disk would, so the failure comes
  // with the first line and not on opening.
  std::ofstream full("/dev/full");
  ASSERT_TRUE(full.is_open());
  std::ostringstream warnings;
  FakeAdapter fake;
  fake.registers[8] = 7;
  // The third argument is the stream that takes the notice, so the test can read it.
  StreamTextOutput text(full, kTraceUnwritableNotice, warnings);
  ObservingAdapter trace(fake, trace_calls_to(text));
  int16_t data = 0;
  // Three lines fail to be written, yet the notice below may appear only once and the calls must
  // still return 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trace.MiscCommand(kMiscByteRead, 2, 8, data), 0);
  // The value from the fake's register shows that the calls kept reaching the control after the
  // trace had stopped.
  EXPECT_EQ(data, 7);
  EXPECT_EQ(warnings.str(), "qlm6610-panel: the trace can no longer be written; it stops here\n");
}

}  // namespace
}  // namespace qlm::test
