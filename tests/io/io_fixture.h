#pragma once
// Shared pieces of the output tests: a scratch folder, pipes with a small
// kernel buffer, bounded reads, and a test-wide alarm so that an output that
// blocks its caller fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace qlm::test {

class IoTest : public ::testing::Test {
 public:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string dir() const { return dir_.string(); }

 protected:
  void SetUp() override {
    alarm(30);  // seconds; SIGALRM ends a test whose output blocked
    char pattern[] = "/tmp/qlm_io_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    alarm(0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path dir_;
};

// A pipe whose kernel buffer holds one page (4096 bytes), so that a reader
// that stops reading is felt at once.
struct SmallPipe {
  int read_end = -1, write_end = -1;
  SmallPipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end = ends[0];
    write_end = ends[1];
    ::fcntl(write_end, F_SETPIPE_SZ, 4096);
  }
  ~SmallPipe() {
    close_read();
    close_write();
  }
  std::string write_path() const { return "/proc/self/fd/" + std::to_string(write_end); }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  // Fills the kernel buffer to the last byte.
  void fill() {
    const int flags = ::fcntl(write_end, F_GETFL);
    ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
    const std::string junk(4096, '#');
    while (::write(write_end, junk.data(), junk.size()) > 0) {
    }
    while (::write(write_end, "#", 1) > 0) {
    }
    ::fcntl(write_end, F_SETFL, flags);
  }
};

// Reads `fd` until end of file or until `limit` has passed.
inline std::string read_until_end(int fd, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string text;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What an output reported, in order.
struct Reports {
  std::mutex mutex;
  std::vector<std::string> messages;
  auto sink() {
    return [this](const std::string& message) {
      std::lock_guard lock(mutex);
      messages.push_back(message);
    };
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return messages;
  }
};

}  // namespace qlm::test
