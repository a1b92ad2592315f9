// The system calls beneath the outputs on Windows: a reader gone is EPIPE,
// files go past 2 GiB, a wait ends when a pipe's reader goes away.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include <gtest/gtest.h>

#include "descriptor_output.h"
#include "line_output.h"
#include "snapshot.h"
#include "termination_signals.h"
#include "termination_wait.h"
#include "windows_fixture.h"

namespace qlm {
namespace {

// An anonymous pipe as the shell makes one for `qlm6610 ... | head`.
struct Pipe {
  Pipe() {
    HANDLE read_end, write_end;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 4096));
    reader = read_end;
    writer = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
  }
  ~Pipe() {
    close_reader();
    _close(writer);
  }
  void close_reader() {
    if (reader) CloseHandle(reader);
    reader = nullptr;
  }
  HANDLE reader = nullptr;
  int writer = -1;
};

// `qlm6610 restore - < pipe`: a pipe whose writer has closed it fails the
// read with ERROR_BROKEN_PIPE; that is the end of the input, not an error.
TEST(WindowsDescriptorOutput, ABrokenPipeIsTheEndOfStandardInput) {
  tool::Snapshot written;
  written.address = 3;
  written.chip_id = 2;
  written.chip_revision = 1;
  written.values[0] = 0x06;  // register byte 0: chip id 2, revision 1
  const std::string text = tool::snapshot_text(written);
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
  ASSERT_EQ(put, text.size());
  CloseHandle(write_end);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  const int saved_input = _dup(0);
  ASSERT_EQ(_dup2(fd, 0), 0);
  std::string error;
  const std::optional<tool::Snapshot> read = tool::load_snapshot("-", error);
  _dup2(saved_input, 0);
  _close(saved_input);
  _close(fd);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->address, 3);
  EXPECT_EQ(read->values, written.values);
}

TEST(WindowsDescriptorOutput, AWriteToAPipeWithoutReaderIsEpipe) {
  Pipe pipe;
  EXPECT_EQ(write_descriptor(pipe.writer, "a\n", 2), 2);
  pipe.close_reader();
  errno = 0;
  EXPECT_EQ(write_descriptor(pipe.writer, "b\n", 2), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(WindowsDescriptorOutput, TheToolsOutputEndsQuietlyWhenItsReaderGoes) {
  Pipe pipe;
  std::ostringstream err;
  tool::LineOutput out(pipe.writer, err);
  pipe.close_reader();
  out.write("one reading\n");
  EXPECT_TRUE(out.reader_gone());
  EXPECT_FALSE(out.write_failed());
  EXPECT_EQ(err.str(), "");
}

TEST(WindowsDescriptorOutput, AWaitEndsWhenThePipesReaderGoes) {
  Pipe pipe;
  std::string error;
  const int signal_token = watch_termination_signals(error);
  ASSERT_GE(signal_token, 0) << error;
  const auto later = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  pipe.close_reader();
  EXPECT_EQ(wait_for_termination(signal_token, pipe.writer, later), WaitEnd::kReaderGone);
}

TEST(WindowsDescriptorOutput, AWaitEndsAtItsTimeOnAFile) {
  TempFolder dir;
  const int fd = _open(dir.path("out").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0666);
  ASSERT_GE(fd, 0);
  std::string error;
  const int signal_token = watch_termination_signals(error);
  EXPECT_EQ(wait_for_termination(signal_token, fd, std::chrono::steady_clock::now() +
                                                  std::chrono::milliseconds(30)),
            WaitEnd::kTime);
  _close(fd);
}

TEST(WindowsDescriptorOutput, FilesGoPastTwoGibibytes) {
  TempFolder dir;
  const int fd = _open(dir.path("big").c_str(), _O_RDWR | _O_CREAT | _O_BINARY, 0666);
  ASSERT_GE(fd, 0);
  constexpr long long kLength = 3LL << 30;  // sparse where the file system allows
  ASSERT_TRUE(truncate_descriptor(fd, kLength));
  ASSERT_EQ(_lseeki64(fd, 0, SEEK_END), kLength);
  EXPECT_EQ(write_descriptor(fd, "line\n", 5), 5);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), kLength + 5);
  ASSERT_TRUE(truncate_descriptor(fd, kLength + 2));
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), kLength + 2);
  EXPECT_TRUE(close_descriptor(fd));
}

// A write that failed part-way is cut back past 2 GiB as below it, and a file
// written to by someone else since is left as it is.
TEST(WindowsDescriptorOutput, AFailedWriteIsCutBackPastTwoGibibytes) {
  TempFolder dir;
  const int fd = _open(dir.path("big").c_str(), _O_RDWR | _O_CREAT | _O_BINARY, 0666);
  ASSERT_GE(fd, 0);
  constexpr long long kLength = 3LL << 30;
  ASSERT_TRUE(truncate_descriptor(fd, kLength));
  ASSERT_EQ(_lseeki64(fd, 0, SEEK_END), kLength);
  ASSERT_EQ(write_descriptor(fd, "half a ", 7), 7);
  cut_back_failed_write(fd, 7);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_CUR), kLength) << "the descriptor stands where the write began";
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), kLength);

  ASSERT_EQ(write_descriptor(fd, "half a ", 7), 7);
  const int other = _open(dir.path("big").c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(_write(other, "row\n", 4), 4);
  _close(other);
  cut_back_failed_write(fd, 7);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), kLength + 11);
  EXPECT_TRUE(close_descriptor(fd));
}

}  // namespace
}  // namespace qlm
