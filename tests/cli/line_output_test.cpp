// The tool's standard output on real pipes and a full device: a slow reader
// is waited for, a reader that leaves ends the output quietly, a write error
// is said once.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "line_output.h"
#include "termination_signals.h"

namespace qlm::tool {
namespace {

struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

TEST(LineOutput, WaitsForASlowReaderAndLosesNothing) {
  Pipe pipe;
  // Non-blocking, as a descriptor inherited from a shell may be.
  ::fcntl(pipe.write_end, F_SETFL, ::fcntl(pipe.write_end, F_GETFL) | O_NONBLOCK);
  std::ostringstream err;
  LineOutput out(pipe.write_end, err);
  const std::string line(999, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    // Reads only once the pipe is full, so that the writer meets a full pipe.
    const int capacity = ::fcntl(pipe.read_end, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int held = 0; ::ioctl(pipe.read_end, FIONREAD, &held) == 0 && held < capacity &&
                       std::chrono::steady_clock::now() < deadline;)
      std::this_thread::yield();
    while ((n = ::read(pipe.read_end, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  for (int i = 0; i < 300; ++i) out.write(line + "\n");  // 300 kB: more than a pipe holds
  ::close(pipe.write_end);
  pipe.write_end = -1;
  reader.join();
  EXPECT_EQ(received.size(), 300u * 1000u);
  EXPECT_TRUE(out.usable());
  EXPECT_EQ(err.str(), "");
}

TEST(LineOutput, AReaderThatLeftEndsItQuietly) {
  Pipe pipe;
  ::close(pipe.read_end);
  pipe.read_end = -1;
  ignore_broken_pipe();  // as the tool does first
  std::ostringstream err;
  LineOutput out(pipe.write_end, err);
  out.write("one\n");
  EXPECT_TRUE(out.reader_gone());
  EXPECT_FALSE(out.write_failed());
  out.write("two\n");
  EXPECT_EQ(err.str(), "");
}

TEST(LineOutput, AWriteErrorIsSaidOnce) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::ostringstream err;
  LineOutput out(fd, err);
  out.write("one\n");
  out.write("two\n");
  ::close(fd);
  EXPECT_TRUE(out.write_failed());
  EXPECT_EQ(err.str(), "qlm6610: cannot write standard output: No space left on device\n");
}

}  // namespace
}  // namespace qlm::tool
