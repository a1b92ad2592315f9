// A document written whole: what is at the path before, what is there after,
// and that nothing beside it is touched.
#include "whole_file.h"

#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <thread>

#include "io_fixture.h"

namespace qlm::test {
namespace {

namespace fs = std::filesystem;

// At 21 bytes it fits into a pipe's or terminal's buffer, so a test can write it and then read it
// back on one thread without blocking.
const std::string kText = "{\"type\": \"snapshot\"}\n";

// A file that cannot be opened reads as empty text, so this alone does not tell a missing file
// from an empty one; folder() compares the names too.
std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is on the file before
// the caller goes on.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder with what it holds (a link: "-> its text").
std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The link test comes first because is_regular_file() follows links and would report a link to
    // a file as that file. Subfolders are not entered and show as "(other)".
    names[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_regular_file() ? text_of(e.path().string())
                                        : "(other)";
  }
  return names;
}

class WholeFileTest : public IoTest {
 protected:
  // Runs both steps and tells by the prefix which one gave up: "refused" for prepare, "failed" for
  // write, empty for success. The WholeFile is destroyed on return, so callers see the folder as
  // its destructor leaves it.
  std::string write_whole(const std::string& target) {
    std::string error;
    auto file = WholeFile::prepare(target, error);
    if (!file) return "refused: " + error;
    if (!file->write(kText, error)) return "failed: " + error;
    return "";
  }
};

// What is at the path before, and what the folder must hold after.
struct Replacing {
  // The map is compared as a whole, so a temporary file left behind fails the case just as a wrong
  // text does.
  const char* name;
  std::function<void(WholeFileTest&)> before;
  std::map<std::string, std::string> after;
};

TEST_F(WholeFileTest, ARegularFileOrALinkToOneIsReplacedAndNothingBesideItIsTouched) {
  const std::vector<Replacing> cases{
      {"nothing there", [](WholeFileTest&) {}, {{"s.json", kText}}},
      {"an older snapshot", [](WholeFileTest& t) { write_text(t.path("s.json"), "old\n"); },
       {{"s.json", kText}}},
      // A user's own files with the names a writer might pick for itself.
      {"files beside it",
       [](WholeFileTest& t) {
         write_text(t.path("s.json.part"), "mine\n");
         write_text(t.path(".s.json.part"), "mine too\n");
         write_text(t.path("s.json.tmp"), "also mine\n");
       },
       {{"s.json", kText}, {"s.json.part", "mine\n"}, {".s.json.part", "mine too\n"},
        {"s.json.tmp", "also mine\n"}}},
      {"a link to a file",
       [](WholeFileTest& t) {
         write_text(t.path("real.json"), "old\n");
         fs::create_symlink("real.json", t.path("s.json"));
       },
       {{"s.json", "-> real.json"}, {"real.json", kText}}},
      {"a link to a link to a file in a folder",
       [](WholeFileTest& t) {
         fs::create_directory(t.path("sub"));
         write_text(t.path("sub/real.json"), "old\n");
         fs::create_symlink("sub/link.json", t.path("s.json"));
         fs::create_symlink("real.json", t.path("sub/link.json"));
       },
       {{"s.json", "-> sub/link.json"}, {"sub", "(other)"}}},
      {"a dangling link",
       [](WholeFileTest& t) { fs::create_symlink("made.json", t.path("s.json")); },
       {{"s.json", "-> made.json"}, {"made.json", kText}}},
  };
  for (const Replacing& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one test body, so each starts from an emptied folder; otherwise files of the
    // case before would show up in the comparison.
    fs::remove_all(dir());
    fs::create_directory(dir());
    c.before(*this);
    EXPECT_EQ(write_whole(path("s.json")), "");
    EXPECT_EQ(folder(dir()), c.after);
    // Reads through any links. In the case with the subfolder, folder() shows only "(other)" for
    // it, so this is the line that proves the linked file got the text.
    EXPECT_EQ(text_of(path("s.json")), kText);
  }
}

TEST_F(WholeFileTest, AReplacedFileKeepsItsModeAndANewOneTakesTheUmask) {
  write_text(path("old.json"), "old\n");
  ::chmod(path("old.json").c_str(), 0640);
  EXPECT_EQ(write_whole(path("old.json")), "");
  // With this mask a new file asked for as 0666 ends up 0644, which differs from the 0640 of the
  // old file. The mask belongs to the whole process, so it is put back before any assertion can
  // leave the test.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(write_whole(path("new.json")), "");
  ::umask(mask);
  struct stat old_st, new_st;
  ASSERT_EQ(::stat(path("old.json").c_str(), &old_st), 0);
  ASSERT_EQ(::stat(path("new.json").c_str(), &new_st), 0);
  // 07777 drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(old_st.st_mode & 07777, 0640u);
  EXPECT_EQ(new_st.st_mode & 07777, 0644u);
}

// What `run` returns, run in a child process: one with its own file size
// limit or its own user, the test's process keeping its own.
std::string in_child(const std::function<std::string()>& run) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string said = run();
    [[maybe_unused]] const ssize_t n = ::write(ends[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  const std::string said = read_until_end(ends[0], std::chrono::seconds(20));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? said : "the child died of signal " + std::to_string(WTERMSIG(status));
}

// The user nobody's numbers on Debian.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

bool as_other_user() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Where a plain write would go the text goes, and nowhere else.
TEST_F(WholeFileTest, AFileWithOtherNamesIsWrittenThroughAllOfThem) {
  write_text(path("s.json"), "old text that is longer than the snapshot, to be cut off at its end\n");
  ASSERT_EQ(::link(path("s.json").c_str(), path("other.json").c_str()), 0);
  const ino_t inode = stat_of(path("s.json")).st_ino;
  EXPECT_EQ(write_whole(path("s.json")), "");
  EXPECT_EQ(folder(dir()),
            (std::map<std::string, std::string>{{"s.json", kText}, {"other.json", kText}}));
  EXPECT_EQ(stat_of(path("s.json")).st_ino, inode);
  EXPECT_EQ(stat_of(path("s.json")).st_nlink, 2u);
}

TEST_F(WholeFileTest, AFileItsUserCouldNotWriteIsRefusedAndKept) {
  // Root writes any file, as its shell's `>` does: the refusal is a normal user's.
  ::chmod(dir().c_str(), 0777);
  write_text(path("read-only.json"), "old\n");
  ::chmod(path("read-only.json").c_str(), 0444);
  write_text(path("someone-elses.json"), "old\n");
  ::chmod(path("someone-elses.json").c_str(), 0644);
  const bool root = ::geteuid() == 0;
  for (const char* name : {"read-only.json", "someone-elses.json"}) {
    SCOPED_TRACE(name);
    if (!root && std::string(name) == "someone-elses.json") continue;  // ours, and writable
    const std::string target = path(name);
    EXPECT_EQ(in_child([&] {
                if (root && !as_other_user()) return std::string("cannot become another user");
                return write_whole(target);
              }),
              "refused: Permission denied");
    EXPECT_EQ(text_of(target), "old\n");
  }
  EXPECT_EQ(folder(dir()).size(), 2u);  // nothing left beside
}

TEST_F(WholeFileTest, AnotherUsersFileStaysTheirsWithItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file";
  ::chmod(dir().c_str(), 0777);
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool as_other;  // written by the other user, into root's file
  } const cases[] = {
      {"root writes the other user's file", kOtherUser, kOtherGroup, 0640, false},
      {"root writes a file of the other group", 0, kOtherGroup, 0664, false},
      {"the other user writes root's file", 0, 0, 0666, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = path("s.json");
    write_text(target, "old\n");
    ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    EXPECT_EQ(in_child([&] {
                if (c.as_other && !as_other_user()) return std::string("cannot become another user");
                return write_whole(target);
              }),
              "");
    const struct stat st = stat_of(target);
    EXPECT_EQ(text_of(target), kText);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(folder(dir()).size(), 1u);
  }
}

// "File too large" stands for a full disk: the write that crosses the limit
// fails as one cut short by ENOSPC does.
TEST_F(WholeFileTest, AWriteCutShortKeepsTheOldFile) {
  const std::string old_text = "old\n";
  struct Case {
    const char* name;
    std::function<void(WholeFileTest&)> before;
  } const cases[] = {
      {"a file", [&](WholeFileTest& t) { write_text(t.path("s.json"), old_text); }},
      {"a file with another name",
       [&](WholeFileTest& t) {
         write_text(t.path("s.json"), old_text);
         ASSERT_EQ(::link(t.path("s.json").c_str(), t.path("other.json").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    fs::create_directory(dir());
    c.before(*this);
    const auto names = folder(dir());
    const std::string target = path("s.json");
    EXPECT_EQ(in_child([&] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{10, 10};  // bytes: less than the snapshot
                ::setrlimit(RLIMIT_FSIZE, &limit);
                return write_whole(target);
              }),
              "failed: File too large");
    EXPECT_EQ(folder(dir()), names);
  }
}

// The program's own standard output, a regular file the shell opened to
// append to (`dump --output /dev/stdout >> f`): written into, never replaced.
TEST_F(WholeFileTest, StandardOutputOpenedByTheShellIsAppendedTo) {
  const std::string target = path("out.json");
  write_text(target, "old\n");
  const ino_t inode = stat_of(target).st_ino;
  EXPECT_EQ(in_child([&] {
              const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND);
              ::dup2(fd, 1);
              return write_whole("/dev/stdout");
            }),
            "");
  EXPECT_EQ(text_of(target), "old\n" + kText);
  EXPECT_EQ(stat_of(target).st_ino, inode);
  EXPECT_EQ(folder(dir()).size(), 1u);
}

TEST_F(WholeFileTest, NotWrittenLeavesWhatWasThere) {
  write_text(path("s.json"), "old\n");
  {
    // The block ends with the file prepared but not written, so its destructor has to leave the
    // old text and no extra name.
    std::string error;
    auto file = WholeFile::prepare(path("s.json"), error);
    ASSERT_NE(file, nullptr) << error;
  }
  EXPECT_EQ(folder(dir()), (std::map<std::string, std::string>{{"s.json", "old\n"}}));
}

TEST_F(WholeFileTest, AFifoWithAReaderIsWrittenIntoAndStaysAFifo) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer, and the writer is this same thread a few
  // lines on.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_whole(fifo), "");
  // Zero-filled and larger than the text, so the bytes read end in a null and can be compared as a
  // string.
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(kText.size()));
  EXPECT_EQ(std::string(got), kText);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder(dir()), (std::map<std::string, std::string>{{"fifo", "(other)"}}));
}

TEST_F(WholeFileTest, ATerminalIsWrittenInto) {
  int master = -1, slave = -1;
  char name[128];
  // openpty() fills in the path of the slave end, which is what gets written to; the output then
  // arrives at the master end.
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);  // the bytes as written, no CR added
  ::tcsetattr(slave, TCSANOW, &raw);
  EXPECT_EQ(write_whole(name), "");
  EXPECT_TRUE(fs::is_character_file(name));
  std::string got;
  // A terminal may hand over its output in pieces, so reading goes on until the full length has
  // come.
  while (got.size() < kText.size()) {
    pollfd ready{master, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);  // ms; the fixture's alarm bounds the test too
    char buffer[64];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, kText);
  ::close(slave);
  ::close(master);
}

TEST_F(WholeFileTest, TheKernelsSinksAreWrittenIntoAndStayDevices) {
  for (const char* sink : {"/dev/null"}) {
    EXPECT_EQ(write_whole(sink), "") << sink;
    // A writer that renamed a new file over the path could, when run as root, turn the device into
    // a regular file; this would catch it.
    EXPECT_TRUE(fs::is_character_file(sink)) << sink;
  }
  // Here the link must survive as well: it is followed to the device and not replaced by a file.
  const std::string link = path("to-null");
  fs::create_symlink("/dev/null", link);
  EXPECT_EQ(write_whole(link), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // /dev/full opens normally and fails every write with ENOSPC, so this error comes from write and
  // not from prepare.
  EXPECT_EQ(write_whole("/dev/full"), "failed: No space left on device");
}

TEST_F(WholeFileTest, RefusedWhenPrepared) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to itself, so resolving it ends in ELOOP.
  fs::create_symlink("loop", path("loop"));
  struct Case {
    std::string target, refusal;
  };
  // Each of these has to be turned down before any text is written. An ordinary blocking open of
  // the FIFO would wait for a reader, so the refusal also shows that prepare does not hang.
  for (const Case& c : {Case{"/dev/zero", "it is a device, not a file, pipe or terminal"},
                        Case{"/dev/urandom", "it is a device, not a file, pipe or terminal"},
                        Case{dir(), "Is a directory"},
                        Case{fifo, "no program is reading from this pipe"},
                        Case{path("loop"), "Too many levels of symbolic links"},
                        Case{path("no/s.json"), "No such file or directory"}}) {
    EXPECT_EQ(write_whole(c.target), "refused: " + c.refusal) << c.target;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  EXPECT_EQ(folder(dir()).size(), 2u);  // the FIFO and the loop, nothing left beside
}

}  // namespace
}  // namespace qlm::test
