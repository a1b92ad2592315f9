// The output file with real pipes, a reader that stalls, a reader that goes
// away, a full device and a file size limit: the writer never waits, and every
// write arrives whole or is counted as dropped.
#include "output_file.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "io_fixture.h"

namespace qlm::test {
namespace {

using namespace std::chrono_literals;

// "line 000042 ........\n", 50 bytes each, numbered so a reader can tell
// whether it got whole lines in order.
std::string numbered_line(int n) {
  char head[24];
  std::snprintf(head, sizeof head, "line %06d ", n);
  return head + std::string(37, '.') + "\n";
}

// The numbers of the lines in `text`; fails on any line that is not whole.
std::vector<int> line_numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream in(text);
  std::string line;
  const std::regex whole("line (\\d{6}) \\.{37}");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, whole)) {
      ADD_FAILURE() << "not a whole line: '" << line << "'";
      continue;
    }
    numbers.push_back(std::stoi(m[1]));
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "ends in half a line";
  return numbers;
}

std::uint64_t dropped_in(const std::string& message) {
  std::smatch m;
  const std::regex said("the trace reader is too slow: (\\d+) lines? dropped");
  return std::regex_match(message, m, said) ? std::stoull(m[1]) : 0;
}

class OutputFileTest : public IoTest {
 protected:
  std::unique_ptr<OutputFile> open(const std::string& target, OutputFileOptions options = {}) {
    options.name = "trace";
    std::string error;
    auto output = OutputFile::open(target, error, reports_.sink(), options);
    EXPECT_NE(output, nullptr) << error;
    return output;
  }
  Reports reports_;
};

TEST_F(OutputFileTest, EveryWriteReachesARegularFileInOrder) {
  const std::string file = path("trace.log");
  std::string expected;
  {
    auto output = open(file);
    for (int i = 0; i < 5000; ++i) {
      output->write(numbered_line(i));
      expected += numbered_line(i);
    }
  }
  EXPECT_EQ(file_text(file), expected);
  EXPECT_TRUE(reports_.taken().empty());
}

TEST_F(OutputFileTest, CloseDrainsWhatASlowReaderHasNotTakenYet) {
  SmallPipe pipe;
  auto output = open(pipe.write_path());
  std::string received;
  std::thread reader([&] {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe.read_end, buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 2000; ++i) output->write(numbered_line(i));
  output->close();
  pipe.close_write();
  reader.join();

  const std::vector<int> numbers = line_numbers(received);
  ASSERT_EQ(numbers.size(), 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(reports_.taken().empty());
}

// The reader stops; the writer goes on without waiting, whole lines are
// dropped once the buffer is full; when the reader catches up again the
// count is said once, and what arrived plus what was dropped is everything.
TEST_F(OutputFileTest, AStalledReaderCostsWholeLinesCountedAndSaidOnce) {
  SmallPipe pipe;
  auto output = open(pipe.write_path(), {.buffer_bytes = 8192});
  int written = 0;
  for (; written < 1000; ++written) output->write(numbered_line(written));  // 50 kB
  EXPECT_GT(output->dropped_lines(), 0u);
  EXPECT_TRUE(reports_.taken().empty()) << "said before the reader caught up";

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe.read_end, buffer, sizeof buffer)) > 0)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       reports_.taken().empty() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(2ms);  // the reader's pace: it catches up meanwhile
    output->write(numbered_line(written++));
  }
  output->close();
  pipe.close_write();
  reader.join();

  const std::vector<std::string> said = reports_.taken();
  ASSERT_EQ(said.size(), 1u) << said.back();
  const std::uint64_t dropped = dropped_in(said[0]);
  EXPECT_EQ(dropped, output->dropped_lines()) << said[0];
  const std::vector<int> numbers = line_numbers(received);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_EQ(numbers.size() + dropped, static_cast<std::size_t>(written));
}

// Nobody ever reads: close waits no longer than it was told and counts the
// lines still buffered as dropped.
TEST_F(OutputFileTest, CloseOnAReaderThatNeverReadsIsBounded) {
  SmallPipe pipe;
  pipe.fill();
  auto output = open(pipe.write_path(), {.close_wait = 100ms});
  for (int i = 0; i < 10; ++i) output->write(numbered_line(i));
  output->close();
  EXPECT_EQ(reports_.taken(), std::vector<std::string>{"the trace reader is too slow: 10 lines dropped"});
}

// The output ends for good: written lines until it says so (with a deadline),
// then more, which cost nothing and are said no more.
struct OutputEnd {
  const char* name;
  bool reader_leaves;  // a pipe whose reader goes away; else /dev/full
  const char* said;
};

class OutputEndTest : public OutputFileTest, public ::testing::WithParamInterface<OutputEnd> {};

// Runs without SIGPIPE ignored: the writer's own write must not kill the program.
TEST_P(OutputEndTest, IsSaidOnceAndTheCallerGoesOn) {
  ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
  SmallPipe pipe;
  std::unique_ptr<OutputFile> output;
  if (GetParam().reader_leaves) {
    output = open(pipe.write_path());
    pipe.close_read();
  } else {
    output = open("/dev/full");
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int i = 0; reports_.taken().empty() && std::chrono::steady_clock::now() < deadline; ++i) {
    output->write(numbered_line(i));
    std::this_thread::yield();
  }
  for (int i = 0; i < 100; ++i) output->write(numbered_line(i));
  output->close();
  EXPECT_EQ(reports_.taken(), std::vector<std::string>{GetParam().said});
  if (GetParam().reader_leaves) EXPECT_EQ(output->dropped_lines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OutputEndTest,
    ::testing::Values(
        OutputEnd{"AReaderThatGoesAway", true, "the trace reader has gone away; the trace stops here"},
        OutputEnd{"AFullDevice", false,
                  "the trace can no longer be written (No space left on device); it stops here"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader never reads: what is dropped is counted in whole writes, a last
// line without its newline counts as a line, and the count said at the close
// is the count kept.
TEST_F(OutputFileTest, DroppedWritesAreCountedWholeAndTheCloseSaysTheCountKept) {
  const std::string thirty_lines(60, 'x'), five_lines = "a\nb\nc\nd\ne\n";
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::uint64_t dropped_before_close;  // the buffer (100 bytes) full
    std::uint64_t dropped_in_all;        // with what the close found still buffered
  };
  std::string lines30;
  for (int i = 0; i < 30; ++i) lines30 += "x\n";
  const std::vector<Case> cases{
      {"a write larger than the free room", {lines30, five_lines + std::string(40, 'y') + "\n"}, 6, 36},
      {"a write larger than the whole buffer", {std::string(150, 'z') + "\n"}, 1, 1},
      {"a last line without its newline", {"no newline"}, 0, 1},
      {"a dropped last line without its newline", {lines30, std::string(50, 'p') + "\nq"}, 2, 32},
      {"room for the second write", {lines30, "a\nb\n"}, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.messages.clear();
    SmallPipe pipe;
    pipe.fill();
    auto output = open(pipe.write_path(), {.buffer_bytes = 100, .close_wait = 20ms});
    for (const std::string& w : c.writes) output->write(w);
    EXPECT_EQ(output->dropped_lines(), c.dropped_before_close);
    output->close();
    EXPECT_EQ(output->dropped_lines(), c.dropped_in_all);
    const std::vector<std::string> said = reports_.taken();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(dropped_in(said[0]), c.dropped_in_all) << said[0];
  }
}

// A file size limit cuts a write in the middle; the file is cut back to whole
// lines. Runs in a child process: the limit is the process's.
TEST_F(OutputFileTest, AFileCutShortByAnErrorEndsWithAWholeLine) {
  const std::string file = path("limited.log");
  const std::string said_file = path("said.txt");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    const rlimit limit{1000, 1000};  // bytes: 20 lines of 50
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string said;
    {
      std::string error;
      auto output =
          OutputFile::open(file, error, [&](const std::string& m) { said += m + "\n"; }, {.name = "trace"});
      if (!output) _exit(3);
      // Two lines, 60 bytes, per write: the 17th crosses the limit 40 bytes
      // in. The first eight reach the file in batches of their own; the rest,
      // written as fast as they come, go out several to a batch.
      for (int i = 0; i < 8; ++i) output->write("xxxxxxxxx\n" + numbered_line(i));
      while (std::filesystem::file_size(file) < 8 * 60) std::this_thread::yield();  // alarm(20) bounds it
      for (int i = 8; i < 40 && said.empty(); ++i) output->write("xxxxxxxxx\n" + numbered_line(i));
    }
    std::ofstream(said_file) << said;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Every write before the one the limit cut, whichever batch it went in.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "xxxxxxxxx\n" + numbered_line(i);
  EXPECT_EQ(file_text(file), sixteen);
  EXPECT_EQ(file_text(said_file),
            "the trace can no longer be written (File too large); it stops here\n");
}

}  // namespace
}  // namespace qlm::test
