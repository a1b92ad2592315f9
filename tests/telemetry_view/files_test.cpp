// The window's files: a picture of the charts, the cycles held as CSV, and
// the measurement log started and stopped from the window.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>

#include "log_format.h"
#include "telemetry_window_fixture.h"
#include "termination_signals.h"

namespace qlm::test {
namespace {

// A file that cannot be opened and an empty one both give an empty array, so compare the result
// with something that is not empty.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(TelemetryWindowTest, SavePictureWritesThePngOfTheCharts) {
  for (int s = 0; s < 20; ++s) cycle_at(s, 16000 + 40 * s);
  // `answer` is the path the test's file chooser gives back, and `asked` records what each choice
  // was for.
  answer = path("charts.png");
  window->button("save_picture")->click();
  ASSERT_EQ(asked, std::vector<TelemetryWindow::FileRole>{TelemetryWindow::FileRole::kPicture});
  const QImage image(answer, "PNG");
  ASSERT_FALSE(image.isNull());
  // The picture is in device pixels, so on a screen with ratio 2 it is twice the widget's width
  // and height.
  EXPECT_EQ(image.size(), charts().size() * charts().devicePixelRatio());
  EXPECT_TRUE(window->status_text().contains("Picture saved to " + answer));
}

TEST_F(TelemetryWindowTest, ExportWritesTheCyclesHeldInTheLogsFormat) {
  // This runs the first of the three cycles; the two reads add the others.
  pick_mode(kModePowerManagement);
  read();
  read();
  answer = path("cycles.csv");
  window->button("export_csv")->click();
  // Built with the log's own header and row functions, so the export must match the measurement
  // log byte for byte.
  std::string expected = log_header_line();
  for (std::size_t i = 0; i < recorder.history().size(); ++i) recorder.append_log_lines(expected, i);
  EXPECT_EQ(contents(answer).toStdString(), expected);
  // Thirteen line ends: the header and four port rows for each of three cycles. This also fails if
  // the expected text itself came out short.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 3 * 4);
  EXPECT_TRUE(window->status_text().contains("Exported 3 cycles to " + answer));
}

TEST_F(TelemetryWindowTest, AFailedExportSaysSoAndLeavesNoFile) {
  cycle_at(0);
  // The directory does not exist, so the file cannot be created there.
  answer = path("no-such-dir/cycles.csv");
  window->button("export_csv")->click();
  EXPECT_FALSE(QFile::exists(answer));
  EXPECT_TRUE(window->status_text().contains("Cannot export to " + answer)) << window->status_text().toStdString();
}

// The file size limit (ulimit -f) of this test's process, put back at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// As in the panel program, a write past the limit fails instead of ending it:
// each file the window writes is then given up whole, and the window says so.
TEST_F(TelemetryWindowTest, FilesPastTheFileSizeLimitAreSaidAndLeaveNothing) {
  struct Case {
    const char* button;
    const char* name;
    QString before, after;  // what the window says about the path
  };
  const Case cases[] = {
      {"export_csv", "cycles.csv", "Cannot export to ", ": File too large"},
      {"save_picture", "charts.png", "Cannot write picture ", ""},
  };
  ignore_file_size_limit();
  pick_mode(kModePowerManagement);
  for (int s = 0; s < 20; ++s) cycle_at(s, 16000 + 40 * s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    answer = path(c.name);
    {
      // Bytes: the CSV's header and part of its first rows; the start of the PNG.
      const FileSizeLimit limit(log_header_line().size() + 100);
      window->button(c.button)->click();
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << "left: " << left.join(", ").toStdString();
    EXPECT_TRUE(window->status_text().contains(c.before + answer + c.after))
        << window->status_text().toStdString();
    // Without the limit the same click writes the file.
    window->button(c.button)->click();
    EXPECT_TRUE(QFile::exists(answer));
    QFile::remove(answer);
  }
}

TEST_F(TelemetryWindowTest, ACancelledChooserDoesNothing) {
  // An empty path stands for a cancelled choice. Both buttons must ask once and then leave
  // everything as it was.
  answer.clear();
  window->button("export_csv")->click();
  window->button("log")->click();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(log.running());
}

TEST_F(TelemetryWindowTest, TheLogStartsAndStopsFromTheWindow) {
  QPushButton* button = window->button("log");
  EXPECT_EQ(button->text(), QString::fromUtf8("Log to file\u2026"));
  EXPECT_TRUE(window->status_text().startsWith("Not logging"));
  answer = path("log.csv");
  button->click();
  EXPECT_TRUE(log.running());
  EXPECT_EQ(button->text(), "Stop log");
  EXPECT_TRUE(window->status_text().startsWith("Logging to " + answer));
  // Runs one cycle while the log is open, which writes the four rows counted below.
  pick_mode(kModeAuto);
  button->click();
  EXPECT_FALSE(log.running());
  EXPECT_EQ(button->text(), QString::fromUtf8("Log to file\u2026"));
  // Read after the stop, when the log has been closed and its rows are all in the file.
  const QList<QByteArray> lines = contents(answer).split('\n');
  EXPECT_EQ(lines.size(), 1 + 4 + 1);  // header, four rows, and the empty rest after the last LF
  const auto& timeline = recorder.timeline();
  // Start, at least one entry from the mode change, and stop; the start must come first and the
  // stop last.
  ASSERT_GE(timeline.size(), 3u);
  EXPECT_EQ(timeline[0].text, "Log started: " + answer.toStdString());
  EXPECT_EQ(timeline[timeline.size() - 1].text, "Log stopped: " + answer.toStdString());
}

TEST_F(TelemetryWindowTest, ALogThatCannotBeCreatedIsSaid) {
  answer = path("no-such-dir/log.csv");
  // The click must leave the log stopped and put the reason, with the path, in the status text.
  window->button("log")->click();
  EXPECT_FALSE(log.running());
  EXPECT_TRUE(window->status_text().contains("cannot create log file '" + answer + "'"))
      << window->status_text().toStdString();
}

}  // namespace
}  // namespace qlm::test
