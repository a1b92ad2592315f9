// Starting and stopping the log while the panel runs.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "log_format.h"
#include "log_session.h"
#include "telemetry_fixture.h"

namespace qlm::test {
namespace {

// Outputs by path, kept by the test; a path of "bad/..." cannot be created.
class Outputs {
 public:
  // The returned opener keeps a pointer to this object, and each Forwarder a reference into the
  // map, so Outputs must outlive the session. Opening further paths is no problem, because a
  // std::map leaves references to its entries valid when others are inserted.
  LogOpener opener() {
    return [this](const std::string& path, std::string& error,
                  LogProblemCallback on_problem) -> std::unique_ptr<TextOutput> {
      if (path.rfind("bad/", 0) == 0) {
        error = "cannot create log file '" + path + "': No such file or directory";
        return nullptr;
      }
      problem[path] = std::move(on_problem);
      return std::make_unique<Forwarder>(written[path]);
    };
  }
  std::map<std::string, std::string> written;
  std::map<std::string, LogProblemCallback> problem;

 private:
  class Forwarder final : public TextOutput {
   public:
    explicit Forwarder(std::string& into) : into_(into) {}
    void write(std::string_view lines) override { into_ += lines; }

   private:
    std::string& into_;
  };
};

class LogSessionTest : public LoadedPanelTest {
 protected:
  // These members stand before the session because its callbacks and its opener refer to them:
  // members are destroyed in reverse order, so the session goes first.
  Outputs outputs;
  std::vector<std::string> notes, problems;
  LogSession session{form,
                     {[this](const std::string& t) { notes.push_back(t); },
                      [this](const std::string& m) { problems.push_back(m); }},
                     outputs.opener()};
};

TEST_F(LogSessionTest, LogsFromStartToStop) {
  pick_mode(kModeAuto);
  std::string error;
  ASSERT_TRUE(session.start("a.csv", error));
  EXPECT_TRUE(session.running());
  read();
  read();
  session.stop();
  read();
  EXPECT_FALSE(session.running());
  // The header and two cycles of four ports make nine lines. The cycle that pick_mode ran before
  // the start and the read after the stop must both be absent.
  EXPECT_EQ(lines_of(outputs.written["a.csv"]).size(), 1u + 2 * 4);
  EXPECT_EQ(outputs.written["a.csv"].rfind(log_header_line(), 0), 0u);
  EXPECT_EQ(notes, (std::vector<std::string>{"Log started: a.csv", "Log stopped: a.csv"}));
}

TEST_F(LogSessionTest, ANewLogEndsTheRunningOne) {
  std::string error;
  ASSERT_TRUE(session.start("a.csv", error));
  ASSERT_TRUE(session.start("b.csv", error));
  pick_mode(kModeAuto);
  EXPECT_EQ(session.path(), "b.csv");
  // No cycle ran while a.csv was open, so it holds its header alone. The single cycle of pick_mode
  // goes to b.csv: one header and four rows.
  EXPECT_EQ(lines_of(outputs.written["a.csv"]).size(), 1u);
  EXPECT_EQ(lines_of(outputs.written["b.csv"]).size(), 5u);
  EXPECT_EQ(notes, (std::vector<std::string>{"Log started: a.csv", "Log stopped: a.csv",
                                             "Log started: b.csv"}));
}

TEST_F(LogSessionTest, AFileThatCannotBeCreatedLeavesTheRunningLog) {
  std::string error;
  ASSERT_TRUE(session.start("a.csv", error));
  // A failed start must leave the session as it was, so the old log may be ended only once the new
  // output exists. The rows that reach a.csv below show that it is still attached.
  EXPECT_FALSE(session.start("bad/b.csv", error));
  EXPECT_EQ(error, "cannot create log file 'bad/b.csv': No such file or directory");
  EXPECT_EQ(session.path(), "a.csv");
  pick_mode(kModeAuto);
  EXPECT_EQ(lines_of(outputs.written["a.csv"]).size(), 5u);
}

TEST_F(LogSessionTest, AWriteProblemIsPassedOnAndKept) {
  std::string error;
  ASSERT_TRUE(session.start("a.csv", error));
  // Calls the callback that the opener was handed for this path, standing in for a file whose
  // write fails. The session must both forward the message and keep it for problem().
  outputs.problem["a.csv"]("cannot write log file 'a.csv': No space left on device");
  EXPECT_EQ(problems, std::vector<std::string>{"cannot write log file 'a.csv': No space left on device"});
  EXPECT_EQ(session.problem(), "cannot write log file 'a.csv': No space left on device");
  ASSERT_TRUE(session.start("b.csv", error));
  EXPECT_EQ(session.problem(), "") << "a new log starts without the old one's problem";
}

}  // namespace
}  // namespace qlm::test
