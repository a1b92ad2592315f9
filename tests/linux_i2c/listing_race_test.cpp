// Listing the bridges while another program opens them, and opening a bridge
// that another program took between the listing and the open.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bench_machine_fixture.h"

namespace qlm {
namespace {

// Another program's opens: each takes the node's lock without waiting, as
// this backend does, and lets go. The child writes how many of them failed.
pid_t start_opener(const std::string& node, int rounds, int ready_fd, int result_fd) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::alarm(20);  // never outlives a broken parent
  const char go = 1;
  [[maybe_unused]] auto w = ::write(ready_fd, &go, 1);
  int failed = 0;
  for (int i = 0; i < rounds; ++i) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ++failed;
    if (fd >= 0) ::close(fd);
  }
  [[maybe_unused]] auto r = ::write(result_fd, &failed, sizeof failed);
  ::_exit(0);
}

TEST_F(Bench, ListingNeverMakesAnotherProgramsOpenFail) {
  constexpr int kOpens = 20000;
  constexpr int kMostListings = 200000;  // bounds the loop should the child stall
  int ready[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t child = start_opener(tree_.node(3), kOpens, ready[1], result[1]);
  ASSERT_GE(child, 0);
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);

  auto link = backend();
  int listings = 0;
  pollfd done{result[0], POLLIN, 0};
  while (listings < kMostListings && ::poll(&done, 1, 0) == 0) {
    listed(*link);
    ++listings;
  }
  int failed = -1;
  ASSERT_EQ(::read(result[0], &failed, sizeof failed), static_cast<ssize_t>(sizeof failed));
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], result[0], result[1]}) ::close(fd);
  EXPECT_GT(listings, 0);
  EXPECT_EQ(failed, 0) << "of " << kOpens << " opens during " << listings << " listings";
}

TEST_F(Bench, AnOpenTakesTheNextListedBridgeWhenTheFirstWasTakenSince) {
  auto link = backend();
  ASSERT_EQ(listed(*link), std::string(kCp2112) + "," + kSecondBridge);
  // Another program takes the first bridge between the listing and the open.
  const int holder = ::open(tree_.node(3).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(link->OpenDeviceByName(kCp2112), 0);
  EXPECT_NE(messages_.str().find("was taken by another program; opened " + tree_.node(12)),
            std::string::npos)
      << messages_.str();
  EXPECT_EQ(listed(*backend()), "") << "the second bridge is not held by the open";
  ::close(holder);
  // The first listed and taken, the second not free either: the open fails.
  link->CloseDevices();
  ASSERT_EQ(listed(*link), std::string(kCp2112) + "," + kSecondBridge);
  const int first = ::open(tree_.node(3).c_str(), O_RDWR | O_CLOEXEC);
  const int second = ::open(tree_.node(12).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::flock(second, LOCK_EX | LOCK_NB), 0);
  EXPECT_NE(link->OpenDeviceByName(kCp2112), 0);
  ::close(first);
  ::close(second);
}

}  // namespace
}  // namespace qlm
