// qlm6610-telemetry-grab DIR: runs the panel on the simulated module for
// nine minutes of simulated time (a read a second, as auto read does, with
// port 1 switched off and on again by the user, logging to the temporary
// directory), then writes DIR/telemetry.png, the telemetry window as it stands,
// and DIR/telemetry-explore.png, the same zoomed in with two cursors placed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

#include "adapter_host.h"
#include "form1.h"
#include "log_session.h"
#include "registered_backends.h"
#include "telemetry_recorder.h"
#include "chart_view.h"
#include "telemetry_window.h"
#include "time_charts.h"

namespace {

using Clock = std::chrono::system_clock;

class NoPrompt final : public qlm::MessagePrompt {
 public:
  void show_message(std::string_view) override {}
};

// Gives each cycle the simulated moment it ran at, as the recorder's clock
// does for the rows that come without a reading.
class AtSimulatedTime final : public qlm::PanelListener {
 public:
  AtSimulatedTime(qlm::PanelListener& to, std::function<Clock::time_point()> now) : to_(to), now_(std::move(now)) {}
  void read_cycle_completed(const qlm::Reading& reading) override {
    qlm::Reading at = reading;
    at.time = now_();
    to_.read_cycle_completed(at);
  }
  void register_written(int16_t b, int16_t v, int16_t s) override { to_.register_written(b, v, s); }
  void mode_picked(int mode) override { to_.mode_picked(mode); }
  void adapter_error(const std::string& message) override { to_.adapter_error(message); }

 private:
  qlm::PanelListener& to_;
  std::function<Clock::time_point()> now_;
};

}  // namespace

int main(int argc, char** argv) {
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
  constexpr int kSeconds = 9 * 60;
  uint64_t clock_ms = 0;
  const Clock::time_point start = Clock::now() - std::chrono::seconds(kSeconds);
  auto now = [&] { return start + std::chrono::milliseconds(clock_ms); };
  qlm::BackendOptions backend;
  backend.backend = &qlm::simulated_backend();
  backend.simulated.clock_ms = [&] { return clock_ms; };
  backend.simulated.shared = false;  // a module of its own, on this clock: the same pictures each time
  qlm::set_adapter_factory(qlm::choose_backend(std::move(backend)).factory);

  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  NoPrompt prompt;
  std::ostringstream errors;
  qlm::Form1 form(prompt, errors);
  qlm::TelemetryRecorder recorder(form.controls(), now);
  AtSimulatedTime listener(recorder, now);
  form.add_listener(listener);
  qlm::LogSession log(form, {[&](const std::string& text) { recorder.note(text); }, {}});
  std::string error;
  if (!log.start(QDir::temp().filePath("qlm6610-log.csv").toStdString(), error)) std::cerr << error << '\n';
  qlm::TelemetryWindow window(recorder, &log);

  form.Form_Load();
  clock_ms = 500;
  form.user_select(qlm::ControlId::mode_list, 0, qlm::kModePowerManagement);
  form.mode_list_Click();
  for (int s = 1; s <= kSeconds; ++s) {
    clock_ms = static_cast<uint64_t>(s) * 1000 + 500;
    if (s == 150 || s == 170) {  // port 1's "Port Disable", checked and unchecked
      form.user_set_checked(qlm::ControlId::port_enable, 0, s == 150);
      form.write_to_register_11_Click(0);
    }
    form.read_from_device_register_0_Click();
  }

  window.resize(1000, 980);
  window.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString path = dir + "/telemetry.png";
  bool saved = window.grab().save(path);
  std::cout << (saved ? path.toStdString() : "qlm6610-telemetry-grab: cannot write " + path.toStdString()) << '\n';

  // Explored: the two and a half minutes around port 1's switching off,
  // the cursors on its "Port Disable" and on the moment it is powered again,
  // and the pointer on the mark of the first write.
  qlm::TimeCharts& charts = window.charts();
  auto ms_at = [&](double s) { return qlm::chart_ms(start + std::chrono::milliseconds(static_cast<int64_t>(s * 1000))); };
  charts.show_span(ms_at(100), ms_at(250));
  QElapsedTimer resting;
  resting.start();
  while (charts.drawn_roughly() && resting.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  charts.set_cursor(0, ms_at(150.5));
  charts.set_cursor(1, ms_at(171.5));
  qlm::ChartView& amps = *charts.view(qlm::ChartQuantity::kMilliampsRunning);
  const QPoint on_mark(static_cast<int>(amps.x_of(ms_at(150.5))), qlm::ChartView::kTopRoom - 3);
  QMouseEvent move(QEvent::MouseMove, QPointF(on_mark), QPointF(amps.viewport()->mapToGlobal(on_mark)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(amps.viewport(), &move);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString explored = dir + "/telemetry-explore.png";
  saved = window.grab().save(explored) && saved;
  std::cout << explored.toStdString() << '\n';
  log.stop();
  form.remove_listener(listener);
  form.Form_Unload();
  return saved ? 0 : 1;
}
