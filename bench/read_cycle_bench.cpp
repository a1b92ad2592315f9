// Cost of one read cycle (51 byte reads and their decoding into the control
// model) against an adapter that answers at once, with and without the Qt
// view's update of the widgets. Targets: under 20 us per cycle for the
// handler, under 500 us with the view. With the measurement log's row and the
// telemetry window's update and paint as well: at most 2 ms a cycle with 24
// hours of one-second cycles held, and at most 1.2 times the same with nothing held.
// Zooming and panning the charts through a day held: a frame (16 ms) a step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include "adapter_control.h"
#include "adapter_host.h"
#include "form1.h"
#include "form1_window.h"
#include "log_file.h"
#include "measurement_log.h"
#include "read_sequence.h"
#include "telemetry_recorder.h"
#include "telemetry_window.h"
#include "time_charts.h"

namespace {

using qlm::ControlId;

// Answers every byte read from a register array, without latency. The
// measurement lows and some status bits move a little with every cycle, so
// the texts change as they would on a live module.
class ArrayAdapter final : public qlm::AdapterControl {
 public:
  ArrayAdapter() {
    for (int reg = 0; reg < 128; ++reg) registers_[reg] = static_cast<int16_t>((reg * 37) & 0xFF);
    for (int p = 0; p < 4; ++p) registers_[40 + p] = 2;  // "Power On": nothing zeroed
    advance();
  }

  int16_t SMBusWriteWord(int16_t, int16_t, int16_t) override { return 0; }
  int16_t SMBusReadWord(int16_t, int16_t&, int16_t) override { return 0; }
  int16_t SMBusWriteBlock(int16_t, const std::vector<uint8_t>&, int16_t, int16_t) override {
    return 0;
  }
  int16_t SMBusReadBlock(int16_t, std::vector<uint8_t>&, int16_t& length, int16_t) override {
    length = 0;
    return 0;
  }
  int16_t OpenDeviceByName(const std::string&) override { return 0; }
  void CloseDevices() override {}
  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 1;
    names = "bench";
  }
  int16_t MiscCommand(int32_t code, int16_t, int16_t reg, int16_t& data) override {
    if (code == qlm::kMiscByteRead && reg >= 0 && reg < 128) {
      data = registers_[reg];
      if (reg == 120) advance();  // the last read of a cycle
    }
    return 0;
  }
  int16_t PostWriteStatus() override { return 0; }

 private:
  void advance() {
    ++cycle_;
    for (int p = 0; p < 4; ++p) {
      for (int low : {6, 8, 10, 12})
        registers_[low * 8 + p] = static_cast<int16_t>((cycle_ * 7 + p * 13 + low) & 0xFF);
      registers_[32 + p] = static_cast<int16_t>(((cycle_ + p) & 0x07) | ((p & 3) << 3));
    }
  }

  std::array<int16_t, 128> registers_{};
  int cycle_ = 0;
};

class NoPrompt final : public qlm::MessagePrompt {
 public:
  void show_message(std::string_view) override {}
};

// A loaded panel in "Power Management" (every label enabled) over the array adapter.
struct Panel {
  Panel() {
    qlm::set_adapter_factory([] { return std::make_unique<ArrayAdapter>(); });
    form.Form_Load();
    form.user_select(ControlId::mode_list, 0, 2);
    form.mode_list_Click();
  }
  ~Panel() {
    form.Form_Unload();
    qlm::set_adapter_factory({});
  }

  NoPrompt prompt;
  std::ostringstream errors;
  qlm::Form1 form{prompt, errors};
};

void BM_ReadCycleHandler(benchmark::State& state) {
  Panel panel;
  for (auto _ : state) {
    panel.form.read_from_device_register_0_Click();
    benchmark::DoNotOptimize(panel.form.controls().generation());
  }
  state.SetItemsProcessed(state.iterations());
  if (!panel.errors.str().empty()) state.SkipWithError(panel.errors.str().c_str());
}
BENCHMARK(BM_ReadCycleHandler);

// The measured loop: one read cycle, the view's mirroring and, with `paint`,
// the repaint the event loop does afterwards.
void measure_cycles(benchmark::State& state, Panel& panel, qlm::Form1Window& window, bool paint) {
  for (auto _ : state) {
    panel.form.read_from_device_register_0_Click();
    window.sync();
    if (paint) QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}

// The handler, then the view's mirroring of the changed controls onto the
// widgets; with `paint`, also the repaint the event loop does afterwards (offscreen).
void read_cycles_with_view(benchmark::State& state, bool paint) {
  Panel panel;
  qlm::QtMessagePrompt qt_prompt;
  qlm::Form1Window window(panel.form, qt_prompt);
  window.timer().stop();  // no ticks of its own during the measurement
  window.sync();
  window.show();
  QApplication::processEvents();
  measure_cycles(state, panel, window, paint);
}

void BM_ReadCycleWithView(benchmark::State& state) { read_cycles_with_view(state, false); }
BENCHMARK(BM_ReadCycleWithView);

void BM_ReadCycleWithViewAndPaint(benchmark::State& state) { read_cycles_with_view(state, true); }
BENCHMARK(BM_ReadCycleWithViewAndPaint);

// Passes each cycle on as if it came a second after the one before, so the
// charts see one-second cycles however fast the benchmark runs them.
class OneSecondApart final : public qlm::PanelListener {
 public:
  OneSecondApart(qlm::PanelListener& to, std::chrono::system_clock::time_point first)
      : to_(to), next_(first) {}
  void read_cycle_completed(const qlm::Reading& reading) override {
    qlm::Reading shifted = reading;
    shifted.time = next_;
    next_ += std::chrono::seconds(1);
    to_.read_cycle_completed(shifted);
  }
  std::chrono::system_clock::time_point next() const { return next_; }

 private:
  qlm::PanelListener& to_;
  std::chrono::system_clock::time_point next_;
};

// A read cycle with the view, the log's row (to /dev/null, through write(2))
// and the telemetry window's update (charts and timeline), offscreen;
// `day_held`: the recorder holds 24 hours of cycles and a full timeline
// first. With `paint`, also the repaint of both windows. The charts show the
// last `minutes`.
// With `explore`, the measured loop is no read cycle but that move of the
// charts (the iteration's number given) and its repaint.
using Explore = std::function<void(qlm::TimeCharts&, int64_t)>;
void read_cycles_with_telemetry(benchmark::State& state, bool day_held, bool paint,
                                int minutes = qlm::TimeCharts::kDefaultWindowMinutes, const Explore& explore = {}) {
  Panel panel;
  qlm::QtMessagePrompt qt_prompt;
  qlm::Form1Window window(panel.form, qt_prompt);
  window.timer().stop();
  std::string error;
  auto log_file = qlm::LogFile::create("/dev/null", error);
  if (!log_file) return state.SkipWithError(error.c_str());
  qlm::MeasurementLog log(panel.form.controls(), *log_file);
  qlm::TelemetryRecorder recorder(panel.form.controls());
  const auto day = std::chrono::seconds(qlm::kHistoryCapacity);
  OneSecondApart cycles(recorder, std::chrono::system_clock::now() - (day_held ? day : std::chrono::seconds(0)));
  if (day_held) {
    // The same cycles the panel would have recorded: the array adapter's
    // status bits change every cycle, so the timeline fills up too.
    int16_t bus = 2;
    qlm::AdapterControl& link = qlm::frmUSB().ZrLinkIO1();
    for (std::size_t i = 0; i < qlm::kHistoryCapacity; ++i) cycles.read_cycle_completed(qlm::read_chip(link, bus));
    if (recorder.history().size() != qlm::kHistoryCapacity || recorder.timeline().dropped() == 0)
      return state.SkipWithError("the history is not full");
  }
  qlm::TelemetryWindow telemetry(recorder, nullptr);
  if (minutes != telemetry.charts().window_minutes()) telemetry.charts().set_window_minutes(minutes, recorder);
  panel.form.add_listener(log);
  panel.form.add_listener(cycles);
  window.sync();
  window.show();
  telemetry.show();
  QApplication::processEvents();
  if (explore) {
    int64_t i = 0;
    for (auto _ : state) {
      explore(telemetry.charts(), i++);
      QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
  } else {
    measure_cycles(state, panel, window, paint);
  }
  state.counters["cycles_held"] = static_cast<double>(recorder.history().size());
  state.counters["rows_held"] = static_cast<double>(recorder.timeline().size());
  panel.form.remove_listener(cycles);
  panel.form.remove_listener(log);
}

void BM_ReadCycleWithLogAndTelemetry_DayHeld(benchmark::State& state) {
  read_cycles_with_telemetry(state, true, false);
}
BENCHMARK(BM_ReadCycleWithLogAndTelemetry_DayHeld)->Unit(benchmark::kMicrosecond);

void BM_ReadCycleWithLogAndTelemetry_NothingHeld(benchmark::State& state) {
  read_cycles_with_telemetry(state, false, false);
}
BENCHMARK(BM_ReadCycleWithLogAndTelemetry_NothingHeld)->Unit(benchmark::kMicrosecond);

void BM_ReadCycleWithLogAndTelemetryAndPaint_DayHeld(benchmark::State& state) {
  read_cycles_with_telemetry(state, true, true);
}
BENCHMARK(BM_ReadCycleWithLogAndTelemetryAndPaint_DayHeld)->Unit(benchmark::kMicrosecond);

void BM_ReadCycleWithLogAndTelemetryAndPaint_NothingHeld(benchmark::State& state) {
  read_cycles_with_telemetry(state, false, true);
}
BENCHMARK(BM_ReadCycleWithLogAndTelemetryAndPaint_NothingHeld)->Unit(benchmark::kMicrosecond);

// The longest window: an hour of points in each line, six times the default's.
void BM_ReadCycleWithLogAndTelemetryAndPaint_DayHeld_LastHour(benchmark::State& state) {
  read_cycles_with_telemetry(state, true, true, 60);
}
BENCHMARK(BM_ReadCycleWithLogAndTelemetryAndPaint_DayHeld_LastHour)->Unit(benchmark::kMicrosecond);

// Exploring a day of history: each step zooms the time axis about a point
// in its middle (in, then out again), or pans it back or on by a tenth of
// the span, and repaints the four charts. Goal: within a frame (16 ms).
void BM_ZoomDayHistory(benchmark::State& state) {
  read_cycles_with_telemetry(state, true, true, static_cast<int>(state.range(0)), [](qlm::TimeCharts& charts, int64_t i) {
    const qlm::TimeSpan& span = charts.span();
    charts.zoom_about(span.start() + span.span() / 2, i % 8 < 4 ? 0.8 : 1.25);
  });
}
BENCHMARK(BM_ZoomDayHistory)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_PanDayHistory(benchmark::State& state) {
  read_cycles_with_telemetry(state, true, true, static_cast<int>(state.range(0)), [](qlm::TimeCharts& charts, int64_t i) {
    // Back through the day, and on again at its oldest.
    const int64_t tenth = charts.span().span() / 10;
    charts.pan_by((i / 200) % 2 == 0 ? -tenth : tenth);
  });
}
BENCHMARK(BM_PanDayHistory)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
