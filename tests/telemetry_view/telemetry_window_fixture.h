#pragma once
// The panel over a fake adapter, loaded, with the recorder and a log session
// behind a telemetry window shown offscreen. Cycles the test makes itself
// (readings a second apart) go straight to the recorder.
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <sstream>

#include "fake_host_test.h"
#include "form1.h"
#include "log_session.h"
#include "read_sequence.h"
#include "recording_prompt.h"
#include "telemetry_recorder.h"
#include "telemetry_window.h"
#include "time_charts.h"

namespace qlm::test {

using Clock = std::chrono::system_clock;

class TelemetryWindowTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    form.Form_Load();
    form.add_listener(recorder);
    window = std::make_unique<TelemetryWindow>(recorder, &log);
    window->set_ask_path([this](TelemetryWindow::FileRole role, const QString&) {
      asked.push_back(role);
      return answer;
    });
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    log.stop();
    form.remove_listener(recorder);
    FakeHostTest::TearDown();
  }

  void pick_mode(int position) {
    form.user_select(ControlId::mode_list, 0, position);
    form.mode_list_Click();
  }
  void read() { form.read_from_device_register_0_Click(); }

  // A cycle `seconds` after the first made this way, with the voltage of
  // every port at `raw` counts.
  void cycle_at(int64_t seconds, int raw = 16800) {
    for (int p = 0; p < kPortCount; ++p) {
      fake.registers[register_byte(kRegVoltageLow, p)] = static_cast<int16_t>(raw & 0xFF);
      fake.registers[register_byte(kRegVoltageLow + 1, p)] = static_cast<int16_t>(raw >> 8);
    }
    Reading r = read_chip(fake, 2);
    fake.calls.clear();
    r.time = start + std::chrono::seconds(seconds);
    recorder.read_cycle_completed(r);
  }

  // A cycle `seconds` after the first, as the fake chip's registers stand.
  void cycle_at_registers(int64_t seconds) {
    Reading r = read_chip(fake, 2);
    fake.calls.clear();
    r.time = start + std::chrono::seconds(seconds);
    recorder.read_cycle_completed(r);
  }

  TimeCharts& charts() { return window->charts(); }
  std::size_t held_in_window();
  QString path(const QString& name) const { return dir.filePath(name); }

  const Clock::time_point start = Clock::time_point(std::chrono::milliseconds(1'800'000'000'000));
  RecordingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  TelemetryRecorder recorder{form.controls()};
  LogSession log{form, {[this](const std::string& t) { recorder.note(t); }, {}}};
  std::unique_ptr<TelemetryWindow> window;
  QTemporaryDir dir;
  QString answer;  // what the file chooser answers
  std::vector<TelemetryWindow::FileRole> asked;
};

}  // namespace qlm::test
