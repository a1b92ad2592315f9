/*
 * Shows a recorder's cycles and events in one window and writes them out on request. The
 * constructor builds the widgets and then registers an observer, so each change the recorder
 * reports arrives in recorded(), which passes it on to the charts, the timeline table and the
 * status line. Chart updates missed while paused or hidden are only noted in stale_, and
 * set_paused() or showEvent() settles them later with a single rebuild. Saving and exporting leave
 * their outcome in file_note_, which show_log_state() joins with the log's state. The recorder is
 * held by reference and must outlive the window.
 */
#include "telemetry_window.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "log_format.h"
#include "time_charts.h"
#include "timeline_delegate.h"
#include "timeline_model.h"

namespace qlm {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The object name is more than a label: button() looks the widget up by it, so two buttons must
// not share one.
QPushButton* make_button(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

const QString kLogToFile = QStringLiteral("Log to file\u2026");
const QString kStopLog = QStringLiteral("Stop log");

}  // namespace

TelemetryWindow::TelemetryWindow(TelemetryRecorder& recorder, LogSession* log, QWidget* parent)
    : QWidget(parent, Qt::Window), recorder_(recorder), log_(log) {
  setWindowTitle(QString::fromUtf8(kTelemetryWindowTitle));
  // Closing this window leaves the panel running; the panel's close ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Must come before the observer is set: recorded() uses charts_, model_ and the labels without
  // checking them for null.
  build();
  resize(980, 900);
  recorder_.set_observer([this](TelemetryRecorder::Change change) { recorded(change); });
  // The recorder may already hold cycles and events from before this window was made, and the
  // observer only hears of later changes, so the present state is shown once here.
  charts_->rebuild(recorder_);
  follow_timeline();
  show_log_state();
}

// The observer's lambda holds `this`, so it is taken away before the window is gone; otherwise the
// recorder's next change would call into a destroyed object.
TelemetryWindow::~TelemetryWindow() { recorder_.set_observer({}); }

void TelemetryWindow::build() {
  auto* layout = new QVBoxLayout(this);

  auto* buttons = new QHBoxLayout;
  pause_ = make_button(this, QStringLiteral("pause"), QStringLiteral("Pause"));
  pause_->setToolTip(QStringLiteral("Stop the charts moving; the data keeps arriving"));
  auto* clear_button = make_button(this, QStringLiteral("clear"), QStringLiteral("Clear"));
  clear_button->setToolTip(QStringLiteral("Forget the cycles and events held"));
  window_choice_ = new QComboBox(this);
  window_choice_->setObjectName(QStringLiteral("window_minutes"));
  // Each entry carries its minutes as item data. The default is found by that value and the
  // handler below reads it back, so neither depends on the order or the wording of the entries.
  for (int minutes : TimeCharts::kWindowMinutes)
    window_choice_->addItem(minutes == 1 ? QStringLiteral("Last minute")
                                         : QStringLiteral("Last %1 minutes").arg(minutes),
                            minutes);
  window_choice_->setCurrentIndex(window_choice_->findData(TimeCharts::kDefaultWindowMinutes));
  auto* picture = make_button(this, QStringLiteral("save_picture"), QStringLiteral("Save picture\u2026"));
  picture->setToolTip(QStringLiteral("The four charts as a PNG picture"));
  auto* export_button = make_button(this, QStringLiteral("export_csv"), QStringLiteral("Export CSV\u2026"));
  export_button->setToolTip(QStringLiteral("The cycles held, in the measurement log's format"));
  buttons->addWidget(pause_);
  buttons->addWidget(clear_button);
  buttons->addWidget(window_choice_);
  buttons->addStretch(1);
  buttons->addWidget(picture);
  buttons->addWidget(export_button);
  // Without a log session log_button_ stays null. Code that uses the button therefore tests either
  // log_ or log_button_ first.
  if (log_) {
    log_button_ = make_button(this, QStringLiteral("log"), kLogToFile);
    buttons->addWidget(log_button_);
  }
  layout->addLayout(buttons);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  charts_ = new TimeCharts(splitter);
  auto* below = new QWidget(splitter);
  auto* below_layout = new QVBoxLayout(below);
  below_layout->setContentsMargins(0, 0, 0, 0);
  dropped_ = new QLabel(below);
  dropped_->setObjectName(QStringLiteral("dropped"));
  dropped_->hide();
  model_ = new TimelineModel(recorder_.timeline(), this);
  table_ = new QTableView(below);
  table_->setObjectName(QStringLiteral("timeline"));
  table_->setModel(model_);
  table_->setItemDelegate(new TimelineDelegate(table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // One height for every row: the view never measures rows it does not show.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Measured from a text as wide as a full time stamp, so the column fits whatever font is in use;
  // the 16 pixels are room around the text.
  table_->setColumnWidth(TimelineModel::kTime, fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000")) + 16);
  table_->setColumnWidth(TimelineModel::kPort, fontMetrics().horizontalAdvance(QStringLiteral("Port")) + 16);
  below_layout->addWidget(dropped_);
  below_layout->addWidget(table_);
  splitter->addWidget(charts_);
  splitter->addWidget(below);
  // The indexes follow the two addWidget() calls above: 0 is the charts, 1 the timeline. The
  // charts get three parts of the height for each one the table gets.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);

  // The timeline follows new rows while its last row is in sight (also when
  // the window first shows, or grows), and stays where the user scrolled
  // otherwise.
  QScrollBar* bar = table_->verticalScrollBar();
  // The flag has to be remembered, because new rows raise the maximum before the value moves. With
  // value and maximum both 40 it is true; rows arrive, the maximum becomes 43, and the range
  // handler sets the value to 43. Scrolled up to 30, the value is below the maximum, the flag is
  // false and the view stays at 30.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { rows_followed_ = value >= bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (rows_followed_) bar->setValue(maximum);
  });
  // A row clicked: the charts' cursor goes to its moment; a mark clicked on
  // the charts: its row is selected.
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    // The size test guards the access to the timeline; a negative row would turn into a huge
    // number here and fail it too.
    const auto row = static_cast<std::size_t>(index.row());
    if (row < recorder_.timeline().size()) charts_->point_at(chart_ms(recorder_.timeline()[row].time));
  });
  // Selecting a row from code does not emit clicked, so this does not move the charts' cursor in
  // return.
  connect(charts_, &TimeCharts::row_picked, this, [this](std::size_t row) {
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    table_->selectRow(index.row());
    table_->scrollTo(index);
  });

  connect(pause_, &QPushButton::clicked, this, [this] { set_paused(!paused_); });
  connect(clear_button, &QPushButton::clicked, this, [this] { clear(); });
  // activated comes only from a choice by the user, not from setCurrentIndex().
  connect(window_choice_, &QComboBox::activated, this, [this](int index) {
    charts_->set_window_minutes(window_choice_->itemData(index).toInt(), recorder_);
  });
  connect(picture, &QPushButton::clicked, this, [this] { ask_and_save_picture(); });
  connect(export_button, &QPushButton::clicked, this, [this] { ask_and_export(); });
  if (log_button_) connect(log_button_, &QPushButton::clicked, this, [this] { toggle_log(); });
}

// Searches nested children as well, and returns null when no push button has the name, as for
// "log" in a window without a log session.
QPushButton* TelemetryWindow::button(const QString& object_name) const {
  return findChild<QPushButton*>(object_name);
}

QString TelemetryWindow::status_text() const { return status_->text(); }
// isHidden() tells whether the label itself was hidden, so the text is also returned while the
// whole window is not on screen.
QString TelemetryWindow::dropped_text() const { return dropped_->isHidden() ? QString() : dropped_->text(); }

void TelemetryWindow::recorded(TelemetryRecorder::Change change) {
  switch (change) {
    case TelemetryRecorder::Change::kCleared:
      // Done even when paused or hidden, so that cleared cycles do not stay on the charts. The
      // rebuild also covers whatever was missed before, hence stale_ is reset.
      model_->reset();
      charts_->rebuild(recorder_);
      stale_ = false;
      break;
    case TelemetryRecorder::Change::kCycle:
      // A hidden or paused window catches up in one go when it shows again.
      if (paused_ || !isVisible())
        stale_ = true;
      else
        charts_->add(recorder_);
      break;
    case TelemetryRecorder::Change::kTimeline:
      break;
  }
  follow_timeline();
  if (change != TelemetryRecorder::Change::kCycle) show_log_state();
}

void TelemetryWindow::follow_timeline() {
  // The scroll bar's range follows the rows: see build().
  model_->follow();
  const EventTimeline& timeline = recorder_.timeline();
  if (timeline.dropped() > 0) {
    dropped_->setText(QStringLiteral("The oldest %1 events were dropped; the newest %2 are kept.")
                          .arg(timeline.dropped())
                          .arg(timeline.capacity()));
    dropped_->show();
  } else {
    dropped_->hide();
  }
}

// The parts appear in a fixed order: the log's state, its problem if it has one, then the latest
// file note. Without a log session only the note can appear, and the line may be empty.
void TelemetryWindow::show_log_state() {
  QStringList parts;
  if (log_) {
    log_button_->setText(log_->running() ? kStopLog : kLogToFile);
    parts << (log_->running() ? QStringLiteral("Logging to %1").arg(qs(log_->path()))
                              : QStringLiteral("Not logging"));
    if (!log_->problem().empty()) parts << qs(log_->problem());
  }
  if (!file_note_.isEmpty()) parts << file_note_;
  status_->setText(parts.join(QStringLiteral(" \u2014 ")));
}

// Resuming rebuilds only if cycles were missed; otherwise the charts are already up to date and
// are left alone.
void TelemetryWindow::set_paused(bool paused) {
  paused_ = paused;
  pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  if (!paused && stale_) {
    charts_->rebuild(recorder_);
    stale_ = false;
  }
}

// Touches the recorder only; the charts and the table are reset in recorded() when it is told
// kCleared.
void TelemetryWindow::clear() { recorder_.clear(); }

// A window shown again while still paused keeps stale_ set, and set_paused(false) does the rebuild
// later.
void TelemetryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_ && !paused_) {
    charts_->rebuild(recorder_);
    stale_ = false;
  }
}

bool TelemetryWindow::save_picture(const QString& path) {
  // Made in memory, then written beside and renamed into place, as the
  // export is: a picture cut short (a full disk, the file size limit) leaves
  // no half file, and the PNG writer never meets the failed write itself.
  QByteArray png;
  QBuffer buffer(&png);
  // Only the charts widget is drawn into the picture, not the buttons or the timeline.
  const bool made = buffer.open(QIODevice::WriteOnly) && charts_->grab().save(&buffer, "PNG");
  QSaveFile file(path);
  // The steps run in order and stop at the first failure. Without commit() the QSaveFile drops its
  // temporary file, so an existing picture at `path` stays as it was.
  const bool ok = made && file.open(QIODevice::WriteOnly) && file.write(png) == png.size() &&
                  file.flush() && file.commit();
  file_note_ = ok ? QStringLiteral("Picture saved to %1").arg(path)
                  : QStringLiteral("Cannot write picture %1").arg(path);
  show_log_state();
  return ok;
}

bool TelemetryWindow::export_csv(const QString& path) {
  // Written beside and renamed into place: a failed export leaves no half file.
  QSaveFile file(path);
  // A write cut short (a full disk, the file size limit) leaves Qt without
  // the system's reason: errno, just after the call that met it, has it.
  int cut_short = 0;
  const auto put = [&](const std::string& text) {
    // Cleared first, so that a value left by some earlier call is not taken for the reason of this
    // write.
    errno = 0;
    const bool whole = file.write(text.data(), static_cast<qint64>(text.size())) ==
                       static_cast<qint64>(text.size());
    if (!whole) cut_short = errno;
    return whole;
  };
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok) {
    ok = put(log_header_line());
    const RingBuffer<CycleSample>& history = recorder_.history();
    std::string lines;
    for (std::size_t i = 0; ok && i < history.size(); ++i) {
      // append_log_lines() adds to the string, so without this each write would repeat the earlier
      // cycles.
      lines.clear();
      recorder_.append_log_lines(lines, i);
      ok = put(lines);
    }
    // The last rows wait in the file's buffer, and commit() puts the file in
    // place even when writing them fails: flushed first, so that such an
    // export is given up instead.
    if (ok) {
      errno = 0;
      ok = file.flush();
      if (!ok) cut_short = errno;
    }
    ok = ok && file.commit();
  }
  // cut_short stays 0 when opening or committing fails, or when the system gave no reason; Qt's
  // own error text is used then.
  const QString reason = cut_short ? QString::fromLocal8Bit(std::strerror(cut_short)) : file.errorString();
  // The path is filled in last, so a path that itself contains "%1" is not altered.
  file_note_ = ok ? QStringLiteral("Exported %1 cycles to %2").arg(recorder_.history().size()).arg(path)
                  : QStringLiteral("Cannot export to %1: %2").arg(path, reason);
  show_log_state();
  return ok;
}

// An answer function set through set_ask_path() gets the bare suggested name; only the dialogs
// start from it inside the home folder.
QString TelemetryWindow::ask(FileRole role, const QString& suggestion) {
  if (ask_path_) return ask_path_(role, suggestion);
  const QString start = QDir::home().filePath(suggestion);
  switch (role) {
    case FileRole::kPicture:
      return QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"), start,
                                          QStringLiteral("PNG pictures (*.png)"));
    case FileRole::kExport:
      return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), start,
                                          QStringLiteral("CSV files (*.csv)"));
    case FileRole::kLog:
      return QFileDialog::getSaveFileName(this, QStringLiteral("Log to file"), start,
                                          QStringLiteral("CSV files (*.csv)"));
  }
  return {};
}

namespace {
// Puts the local date and time, to the second, between stem and suffix: at 15:04:05 the name ends
// in "-150405" plus the suffix.
QString stamped(const QString& stem, const QString& suffix) {
  return stem + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmmss")) + suffix;
}
}  // namespace

void TelemetryWindow::ask_and_save_picture() {
  const QString path = ask(FileRole::kPicture, stamped(QStringLiteral("qlm6610-charts"), QStringLiteral(".png")));
  if (!path.isEmpty()) save_picture(path);
}

void TelemetryWindow::ask_and_export() {
  const QString path = ask(FileRole::kExport, stamped(QStringLiteral("qlm6610-cycles"), QStringLiteral(".csv")));
  if (!path.isEmpty()) export_csv(path);
}

// The file is asked for only when starting. A cancelled chooser changes nothing, so it returns
// early; a failed start leaves its reason in file_note_ for the status line.
void TelemetryWindow::toggle_log() {
  if (!log_) return;
  if (log_->running()) {
    log_->stop();
  } else {
    const QString path = ask(FileRole::kLog, stamped(QStringLiteral("qlm6610-log"), QStringLiteral(".csv")));
    if (path.isEmpty()) return;
    std::string error;
    if (!log_->start(path.toStdString(), error)) file_note_ = qs(error);
  }
  show_log_state();
}

}  // namespace qlm
