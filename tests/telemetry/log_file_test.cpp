// The log's file: created and truncated, written through at once, a failure
// said once, and never half a block left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log_file.h"

namespace qlm::test {
namespace {

namespace fs = std::filesystem;

// Opens the file afresh and in binary mode, so the tests compare the bytes as they are on disk
// while the log may still hold its own handle. A file that cannot be opened reads as an empty
// text.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same moment apart. Tests within one
    // process get the same name in turn, so TearDown has to remove the folder.
    dir = fs::temp_directory_path() / ("qlm_log_file_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<LogFile> create(const fs::path& path) {
    std::string error;
    auto file = LogFile::create(path.string(), error);
    EXPECT_TRUE(file) << error;
    // EXPECT_TRUE does not end the helper, hence the null check. The callback refers to the
    // fixture, which outlives the file because each test holds the file in a local.
    if (file) file->set_problem_callback([this](const std::string& m) { problems.push_back(m); });
    return file;
  }

  fs::path dir;
  std::vector<std::string> problems;
};

TEST_F(LogFileTest, TruncatesAndWritesThrough) {
  const fs::path path = dir / "log.csv";
  std::ofstream(path) << "old contents that must go\n";
  auto file = create(path);
  file->write("a,b\n");
  // The file is still open here, so text waiting in a buffer for a flush or a close would fail
  // this check.
  EXPECT_EQ(contents(path), "a,b\n") << "not on disk when write returned";
  file->write("1,2\n3,4\n");
  EXPECT_EQ(contents(path), "a,b\n1,2\n3,4\n");
  EXPECT_TRUE(problems.empty());
}

TEST_F(LogFileTest, APathThatCannotBeCreatedIsOneLine) {
  std::string error;
  EXPECT_FALSE(LogFile::create((dir / "missing" / "log.csv").string(), error));
  EXPECT_EQ(error, "cannot create log file '" + (dir / "missing" / "log.csv").string() +
                       "': No such file or directory");
  EXPECT_FALSE(LogFile::create(dir.string(), error)) << "a directory";
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

TEST_F(LogFileTest, AFullDeviceIsReportedOnce) {
  // On Linux this device opens normally and refuses each write with ENOSPC, so creation succeeds
  // and the loop makes one failure after another.
  auto file = create("/dev/full");
  for (int i = 0; i < 5; ++i) file->write("time,address\n");
  EXPECT_EQ(problems, std::vector<std::string>{"cannot write log file '/dev/full': No space left on device"});
}

TEST_F(LogFileTest, ARemovedFileIsReportedOnce) {
  const fs::path path = dir / "log.csv";
  auto file = create(path);
  file->write("header\n");
  // Unlinking leaves an open descriptor writable, so a plain write would still succeed. The log
  // has to notice that the name is gone.
  fs::remove(path);
  file->write("row\n");
  file->write("row\n");
  EXPECT_EQ(problems, std::vector<std::string>{"cannot write log file '" + path.string() +
                                               "': the file was removed"});
}

// A file size limit makes the disk "full" in the middle of a block: the part
// that went out is taken back. Run in a child, so the limit stays there.
TEST_F(LogFileTest, ABlockThatDoesNotFitWholeIsTakenBack) {
  const fs::path path = dir / "log.csv";
  // Each line is 46 bytes, so a block is 92. Two blocks make 184 bytes; a third would end at 276,
  // past the limit of 250, and only its first 66 bytes fit.
  const std::string block = "2026-12-22T17:55:01.123Z,1,Auto,1,Discovery 1\n"
                            "2026-12-22T17:55:01.123Z,1,Auto,2,Discovery 1\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit{250, 250};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child counts in its own memory, which the parent cannot see, so the result travels in
    // the exit status: 10 for no file, 11 for a wrong number of reports. Leaving by _exit also
    // skips TearDown, which would delete the folder before the parent reads the log.
    int problems_seen = 0;
    std::string error;
    auto file = LogFile::create(path.string(), error);
    if (!file) ::_exit(10);
    file->set_problem_callback([&](const std::string&) { ++problems_seen; });
    for (int i = 0; i < 5; ++i) file->write(block);
    ::_exit(problems_seen == 1 ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported exactly once";
  const std::string written = contents(path);
  EXPECT_EQ(written, block + block) << "half a block left behind";
}

}  // namespace
}  // namespace qlm::test
