// Which paths an output may be opened on, and what opening them does.
#include "output_target.h"

#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <functional>

#include "io_fixture.h"

namespace qlm::test {
namespace {

// One path to open and what should come of it. `make` runs inside the test, once the scratch
// folder exists, and the descriptors it leaves in `keep` stay open until the target has been
// tried.
struct TargetCase {
  std::string name;
  // Makes the path to open; may leave something open in `keep` (a FIFO's reader).
  std::function<std::string(IoTest&, std::vector<int>& keep)> make;
  bool accepted;
  // Compared only for accepted paths; in a refused row its value has no effect.
  OutputKind kind;
  std::string error;  // the whole refusal, when refused
  // GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes
  // of the struct.
  friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class OutputTargetTest : public IoTest, public ::testing::WithParamInterface<TargetCase> {};

// Must stay above kTargetCases: both are built at run time in the order they stand here, and the
// table copies this string.
const std::string kDevice = "it is a device, not a file, pipe or terminal";

// Makes the FIFO without opening it, so it has no reader until a case adds one.
std::string make_fifo(IoTest& test, const std::string& name) {
  const std::string fifo = test.path(name);
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  return fifo;
}

// The device rows draw the line between devices: /dev/null and /dev/full pass as sinks, while
// /dev/zero and /dev/urandom are refused.
const TargetCase kTargetCases[] = {
    {"NewFile", [](IoTest& t, auto&) { return t.path("new.log"); },
     true, OutputKind::kRegularFile, ""},
    {"DevNull", [](IoTest&, auto&) { return std::string("/dev/null"); }, true, OutputKind::kSink, ""},
    {"DevFull", [](IoTest&, auto&) { return std::string("/dev/full"); }, true, OutputKind::kSink, ""},
    {"DevZeroIsRefused", [](IoTest&, auto&) { return std::string("/dev/zero"); }, false,
     OutputKind::kSink, kDevice},
    {"DevRandomIsRefused", [](IoTest&, auto&) { return std::string("/dev/urandom"); }, false,
     OutputKind::kSink, kDevice},
    {"ADirectory", [](IoTest& t, auto&) { return t.dir(); }, false,
     OutputKind::kSink, "Is a directory"},
    {"AMissingFolder",
     [](IoTest& t, auto&) { return t.path("no/x.log"); },
     false, OutputKind::kSink, "No such file or directory"},
    {"AFifoWithoutReader", [](IoTest& t, auto&) { return make_fifo(t, "fifo"); }, false,
     OutputKind::kPipe, "no program is reading from this pipe"},
    {"AFifoWithAReader",
     [](IoTest& t, std::vector<int>& keep) {
       const std::string fifo = make_fifo(t, "fifo");
       // With O_NONBLOCK a read-only open of a FIFO returns at once; without it the test would
       // wait here for a writer that comes only later.
       keep.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
       return fifo;
     },
     true, OutputKind::kPipe, ""},
    {"APipeByItsDescriptor",
     [](IoTest&, std::vector<int>& keep) {
       int ends[2];
       EXPECT_EQ(::pipe(ends), 0);
       // Both ends are kept: the read end so that the pipe has a reader, the write end because the
       // /proc path names it only while it is open.
       keep.insert(keep.end(), {ends[0], ends[1]});
       return "/proc/self/fd/" + std::to_string(ends[1]);
     },
     true, OutputKind::kPipe, ""},
    {"ASocketIsRefused",
     [](IoTest& t, std::vector<int>& keep) {
       const std::string socket_path = t.path("sock");
       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       // copy() adds no terminator; the zeroed struct and the byte held back provide it.
       socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
       // bind() is what creates the socket file at the path; no listening is needed for the open
       // to meet a socket.
       EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       keep.push_back(fd);
       return socket_path;
     },
     false, OutputKind::kSink, "it is a socket, not a file, pipe or terminal"},
    {"APseudoTerminal",
     [](IoTest&, std::vector<int>& keep) {
       int master = -1, slave = -1;
       char name[128];
       EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
       // The master is held open along with the slave, so the terminal behind `name` is still
       // there when it is opened by path.
       keep.insert(keep.end(), {master, slave});
       return std::string(name);
     },
     true, OutputKind::kTerminal, ""},
    {"ADanglingLinkCreatesItsTarget",
     [](IoTest& t, auto&) {
       // The first argument is what the link points at. Nothing exists there yet, so the open has
       // to follow the link and create the file.
       std::filesystem::create_symlink(t.path("target.log"), t.path("link"));
       return t.path("link");
     },
     true, OutputKind::kRegularFile, ""},
};

// Runs each row through make, open and check. An accepted target must have the expected kind and
// both descriptor flags; a refused one must give -1 and exactly the row's message.
TEST_P(OutputTargetTest, AcceptsFilesPipesTerminalsAndSinksOnly) {
  const TargetCase& c = GetParam();
  std::vector<int> keep;
  const std::string target_path = c.make(*this, keep);
  std::string error;
  const OutputTarget target = open_output_target(target_path, error);
  if (c.accepted) {
    ASSERT_GE(target.fd, 0) << error;
    EXPECT_EQ(target.kind, c.kind);
    // O_NONBLOCK is a status flag and FD_CLOEXEC a descriptor flag, hence the two different fcntl
    // queries.
    EXPECT_EQ(::fcntl(target.fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(::fcntl(target.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(target.fd);
  } else {
    EXPECT_EQ(target.fd, -1);
    EXPECT_EQ(error, c.error);
  }
  // Closed last, because the FIFO, pipe and terminal cases depend on these being open during the
  // call above.
  for (const int fd : keep) ::close(fd);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Paths, OutputTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return info.param.name; });

using OutputTargetFiles = IoTest;

TEST_F(OutputTargetFiles, AnExistingFileIsTruncated) {
  const std::string file = path("old.log");
  // The temporary stream closes at the end of this statement, so the old text is in the file
  // before the target is opened.
  std::ofstream(file) << "old line\n";
  std::string error;
  const OutputTarget target = open_output_target(file, error);
  ASSERT_GE(target.fd, 0) << error;
  EXPECT_FALSE(target.appends);
  ::close(target.fd);
  EXPECT_EQ(file_text(file), "");
}

// `--trace /dev/stdout >> log` appends to the log, as the shell was asked to.
TEST_F(OutputTargetFiles, StandardOutputOnAFileIsAppendedTo) {
  const std::string file = path("shell.log");
  std::ofstream(file) << "kept\n";
  // Keeps the real standard output so that it can be put back after the redirection.
  const int saved = ::dup(1);
  const int redirected = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ::dup2(redirected, 1);
  ::close(redirected);
  std::string error;
  // /dev/stdout means whatever descriptor 1 is at this moment, so the open must happen between the
  // two dup2 calls. Standard output is restored before the first check, so a failed ASSERT neither
  // prints into the log nor leaves the later tests redirected.
  const OutputTarget target = open_output_target("/dev/stdout", error);
  ::dup2(saved, 1);
  ::close(saved);

  ASSERT_GE(target.fd, 0) << error;
  EXPECT_EQ(target.kind, OutputKind::kRegularFile);
  EXPECT_TRUE(target.appends);
  EXPECT_EQ(::write(target.fd, "added\n", 6), 6);
  ::close(target.fd);
  // Shows both that the file was not truncated and that writing began at its end: six bytes
  // written at offset 0 would have covered the five of "kept\n" and left only "added\n".
  EXPECT_EQ(file_text(file), "kept\nadded\n");
}

}  // namespace
}  // namespace qlm::test
