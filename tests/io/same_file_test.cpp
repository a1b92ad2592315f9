// Two paths naming one file are known by the file, whatever leads to it.
#include "same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <utility>
#include <vector>

#include "io_fixture.h"

namespace qlm::test {
namespace {

class SameFileTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    std::ofstream(path("a")) << "a";
    std::ofstream(path("b")) << "b";
    // The hard link shares the inode of "a", so no path resolution can tell the two apart. The
    // symbolic link's relative target is resolved from the folder the link is in.
    ASSERT_EQ(::link(path("a").c_str(), path("hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", path("soft").c_str()), 0);
  }
};

TEST_F(SameFileTest, KnowsAFileByItselfNotItsName) {
  // A missing file is not even the same as itself: equal spelling is not enough, the file has to
  // exist.
  struct Case {
    const char* first;
    const char* second;
    bool same;
  } const cases[] = {
      {"a", "a", true},       {"a", "hard", true},     {"a", "soft", true},
      {"hard", "soft", true}, {"a", "b", false},       {"a", "missing", false},
      {"missing", "missing", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_existing_file(path(c.first), path(c.second)), c.same) << c.first << " / " << c.second;
}

// Inode numbers are counted per file system: the roots of the kernel's own
// file systems all have a low one (1 for /proc and /sys). Every same-file
// check of the programs (a path against another, a file against standard
// output) compares through is_same_file, which this holds to the device.
TEST(SameFile, OneInodeNumberOnTwoDevicesIsTwoFiles) {
  std::vector<std::pair<std::string, struct stat>> roots;
  for (const char* path : {"/proc", "/sys", "/dev", "/dev/pts", "/dev/shm", "/run", "/"}) {
    struct stat st;
    if (::stat(path, &st) == 0) roots.push_back({path, st});
  }
  int pairs = 0;
  for (std::size_t i = 0; i < roots.size(); ++i)
    for (std::size_t j = i + 1; j < roots.size(); ++j)
      if (roots[i].second.st_ino == roots[j].second.st_ino &&
          roots[i].second.st_dev != roots[j].second.st_dev) {
        ++pairs;
        EXPECT_FALSE(same_existing_file(roots[i].first, roots[j].first))
            << roots[i].first << " / " << roots[j].first;
      }
  EXPECT_GT(pairs, 0) << "no two file systems here whose roots share an inode number";
}

}  // namespace
}  // namespace qlm::test
