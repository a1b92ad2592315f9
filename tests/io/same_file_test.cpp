// Two paths naming one file are known by the file, whatever leads to it.
#include "same_file.h"

#include <unistd.h>

#include <fstream>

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

}  // namespace
}  // namespace qlm::test
