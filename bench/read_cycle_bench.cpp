// Cost of one read cycle (51 byte reads and their decoding into the control
// model) against an adapter that answers at once, with and without the Qt
// view's update of the widgets. Targets: under 20 us per cycle for the
// handler, under 500 us with the view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "adapter_control.h"
#include "adapter_host.h"
#include "form1.h"
#include "form1_window.h"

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
  for (auto _ : state) {
    panel.form.read_from_device_register_0_Click();
    window.sync();
    if (paint) QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadCycleWithView(benchmark::State& state) { read_cycles_with_view(state, false); }
BENCHMARK(BM_ReadCycleWithView);

void BM_ReadCycleWithViewAndPaint(benchmark::State& state) { read_cycles_with_view(state, true); }
BENCHMARK(BM_ReadCycleWithViewAndPaint);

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
