#pragma once
// The measurement log and the telemetry window around the panel, for the
// program: the recorder listens from the start, --log starts the log before
// any window, and the window opens on --telemetry, Ctrl+T or the panel's
// context menu. Closing the window leaves the panel; closing the panel
// closes the window. The window (with the charts library) is loaded only
// when it first opens.
#include <QPointer>
#include <ostream>
#include <string>

#include "form1.h"
#include "form1_window.h"
#include "log_session.h"
#include "telemetry_recorder.h"
#include "telemetry_view_loader.h"

namespace qlm {

class PanelTelemetry {
 public:
  // Qt-free until attach(): may be made before the QApplication. A log
  // write failure is said once on `errors` and in the window. `make_window`
  // makes the window on first open (by default from the loadable module).
  PanelTelemetry(PanelObservable& form, std::ostream& errors, LogOpener opener = open_log_file,
                 TelemetryWindowMaker make_window = telemetry_view_module());
  ~PanelTelemetry();
  PanelTelemetry(const PanelTelemetry&) = delete;
  PanelTelemetry& operator=(const PanelTelemetry&) = delete;

  // --log FILE: false, with the one-line reason, when the file cannot be created.
  bool start_log(const std::string& path, std::string& error) { return log_.start(path, error); }

  // Installs the openers on the panel's window; the telemetry window goes
  // when the panel closes or is destroyed.
  void attach(Form1Window& panel);
  // Opens (or raises) the window; made on first use. A window that cannot
  // be made is said once on the error stream, and the panel goes on.
  void open_window();
  QWidget* window() const { return window_; }

  TelemetryRecorder& recorder() { return recorder_; }
  LogSession& log() { return log_; }

 private:
  PanelObservable& form_;
  std::ostream& errors_;
  TelemetryRecorder recorder_;
  LogSession log_;
  TelemetryWindowMaker make_window_;
  QPointer<QWidget> window_;
  bool make_failed_ = false;
  // Children of the panel that call back into this object.
  QPointer<QObject> opener_;
  QPointer<QObject> close_watch_;
};

}  // namespace qlm
