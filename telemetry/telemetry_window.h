#pragma once
// "QLM6610 telemetry": the panel's measurements over time. Four time charts
// (TimeCharts), the event timeline below them, and buttons to pause the
// charts, clear, save a picture of the charts, export the cycles held as CSV
// and start or stop the measurement log. Everything it shows comes from the
// recorder, which keeps recording while the window is closed.
#include <QWidget>
#include <functional>

#include "log_session.h"
#include "telemetry_recorder.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace qlm {

class TimeCharts;
class TimelineModel;

inline constexpr const char* kTelemetryWindowTitle = "QLM6610 telemetry";

class TelemetryWindow final : public QWidget {
  Q_OBJECT
 public:
  // What a file chooser is asked for.
  enum class FileRole { kPicture, kExport, kLog };
  // Returns the path picked, empty when the user cancelled. The window asks
  // QFileDialog unless told otherwise (tests answer here).
  using AskPath = std::function<QString(FileRole role, const QString& suggestion)>;

  // `log` may be null: then the log button is not there.
  TelemetryWindow(TelemetryRecorder& recorder, LogSession* log, QWidget* parent = nullptr);
  ~TelemetryWindow() override;

  void set_ask_path(AskPath ask) { ask_path_ = std::move(ask); }

  // The parts, for the window's own tests.
  TimeCharts& charts() const { return *charts_; }
  QTableView& timeline_view() const { return *table_; }
  TimelineModel& timeline_model() const { return *model_; }
  QPushButton* button(const QString& object_name) const;
  QComboBox& window_choice() const { return *window_choice_; }
  QString status_text() const;
  QString dropped_text() const;
  bool paused() const { return paused_; }

  // The actions of the buttons; false (and the reason on the status line)
  // when a file could not be written.
  void set_paused(bool paused);
  void clear();
  bool save_picture(const QString& path);
  bool export_csv(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void recorded(TelemetryRecorder::Change change);
  void follow_timeline();
  void show_log_state();
  void ask_and_save_picture();
  void ask_and_export();
  void toggle_log();
  QString ask(FileRole role, const QString& suggestion);

  TelemetryRecorder& recorder_;
  LogSession* log_;
  AskPath ask_path_;
  TimeCharts* charts_ = nullptr;
  TimelineModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* dropped_ = nullptr;
  QLabel* status_ = nullptr;
  QComboBox* window_choice_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* log_button_ = nullptr;
  QString file_note_;  // the outcome of the latest save or export
  bool paused_ = false;
  bool stale_ = false;  // changes came while hidden or paused
  bool rows_followed_ = true;  // the timeline shows its last row
};

}  // namespace qlm
