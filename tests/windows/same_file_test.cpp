// Windows gives every file of a drive the inode 0: two files are told apart
// by the file itself, and one file is found under another spelling.
#include "same_file.h"

#include <windows.h>

#include <fstream>

#include <gtest/gtest.h>

#include "windows_fixture.h"

namespace qlm {
namespace {

TEST(WindowsSameFile, KnowsAFileByItselfNotItsName) {
  TempFolder dir;
  std::ofstream(dir.path("calls.trace")) << "a";
  std::ofstream(dir.path("snapshot.json")) << "b";
  ASSERT_TRUE(CreateDirectoryA(dir.path("sub").c_str(), nullptr));
  struct Case {
    std::string first;
    std::string second;
    bool same;
  } const cases[] = {
      {dir.path("calls.trace"), dir.path("calls.trace"), true},
      {dir.path("calls.trace"), dir.path("CALLS.TRACE"), true},
      {dir.path("calls.trace"), dir.path("sub\\..\\calls.trace"), true},
      {dir.path("calls.trace"), dir.path("snapshot.json"), false},
      {dir.path("calls.trace"), dir.path("missing"), false},
      {dir.path("missing"), dir.path("missing"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_existing_file(c.first, c.second), c.same) << c.first << " / " << c.second;
}

}  // namespace
}  // namespace qlm
