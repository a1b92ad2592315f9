#include "panel_telemetry.h"

#include <QEvent>
#include <functional>

#include "telemetry_opener.h"

namespace qlm {

namespace {

// Closes the telemetry window when the panel is closed (hidden by the program,
// not minimised by the window system), and destroys it with the panel: the
// window has no parent, being a window of its own, and must go before the
// application does.
class ClosesWithPanel final : public QObject {
 public:
  ClosesWithPanel(QObject* panel, std::function<void()> close, std::function<void()> gone)
      : QObject(panel), close_(std::move(close)), gone_(std::move(gone)) {}
  ~ClosesWithPanel() override { gone_(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && !event->spontaneous()) close_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> close_;
  std::function<void()> gone_;
};

}  // namespace

PanelTelemetry::PanelTelemetry(PanelObservable& form, std::ostream& errors, LogOpener opener,
                               TelemetryWindowMaker make_window)
    : form_(form),
      errors_(errors),
      recorder_(form.controls()),
      log_(form,
           LogSession::Hooks{[this](const std::string& text) { recorder_.note(text); },
                             [this](const std::string& message) {
                               errors_ << "qlm6610-panel: " << message << std::endl;
                               recorder_.note("Log: " + message);
                             }},
           std::move(opener)),
      make_window_(std::move(make_window)) {
  form_.add_listener(recorder_);
}

PanelTelemetry::~PanelTelemetry() {
  delete opener_.data();
  delete close_watch_.data();
  delete window_.data();
  log_.stop();
  form_.remove_listener(recorder_);
}

void PanelTelemetry::attach(Form1Window& panel) {
  opener_ = install_telemetry_opener(panel, [this] { open_window(); });
  close_watch_ = new ClosesWithPanel(
      &panel,
      [this] {
        if (window_) window_->close();
      },
      [this] { delete window_.data(); });
  panel.installEventFilter(close_watch_);
}

void PanelTelemetry::open_window() {
  if (!window_) {
    if (make_failed_) return;
    std::string error;
    window_ = make_window_(recorder_, &log_, error);
    if (!window_) {
      make_failed_ = true;
      errors_ << "qlm6610-panel: " << error << std::endl;
      return;
    }
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace qlm
