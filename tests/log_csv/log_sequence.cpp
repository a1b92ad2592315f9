// log_sequence DIR: runs the panel over the simulated module on a hand-driven
// clock with the measurement log on, through a sequence with a cycle cut
// short, a mode change, failed reads and another address, and writes
// DIR/log.csv (the log), DIR/export.csv (the cycles the telemetry recorder
// held, as "Export CSV..." writes them) and DIR/expected.json (what the
// panel's labels showed after each completed cycle), for a real CSV reader to
// compare.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "adapter_host.h"
#include "form1.h"
#include "log_format.h"
#include "log_session.h"
#include "observing_adapter.h"
#include "simulated_module.h"
#include "telemetry_recorder.h"

namespace {

using qlm::ControlId;
using C = ControlId;

class NoPrompt final : public qlm::MessagePrompt {
 public:
  void show_message(std::string_view) override {}
};

// The label behind each column, named here on its own (not through the
// log's code) so that the comparison means something.
struct Column {
  const char* name;
  ControlId control;
};
constexpr Column kLabelColumns[] = {
    {"detect_status", C::detect_status_label}, {"class", C::class_label},
    {"fault", C::fault_label},                 {"discovery_fail", C::discovery_fail_label},
    {"function_done", C::function_done_label}, {"resistance_raw", C::resistance_raw},
    {"microamps", C::resistance_microamps},    {"voltage_raw", C::voltage_raw},
    {"volts_running", C::decivolts_running},   {"volts_legacy", C::decivolts_legacy},
    {"current_raw", C::current_raw},           {"milliamps_running", C::milliamps_running},
    {"milliamps_classification", C::milliamps_classification},
    {"temperature_raw", C::temperature_raw},   {"degrees_c", C::degrees_c},
};

// After each completed cycle: the panel's labels, port by port.
class LabelRecorder final : public qlm::PanelListener {
 public:
  explicit LabelRecorder(const qlm::ControlModel& c) : c_(c) {}
  void read_cycle_completed(const qlm::Reading& reading) override {
    const auto modes = qlm::mode_names();
    const int mode = c_.selected(C::mode_list);
    nlohmann::json cycle;
    cycle["time"] = qlm::iso8601_utc_ms(reading.time);
    cycle["address"] = std::to_string(reading.bus_address / 2);
    cycle["mode"] = mode >= 0 ? std::string(modes[static_cast<std::size_t>(mode)]) : "";
    for (int p = 0; p < qlm::kPortCount; ++p) {
      nlohmann::json port;
      port["port"] = std::to_string(p + 1);
      const int function = c_.selected(C::function_combo_box, p);
      port["function"] = function >= 0 ? std::string(qlm::function_texts()[static_cast<std::size_t>(function)]) : "";
      port["port_fault"] = c_.checked(C::port_fault, p) ? "1" : "0";
      for (const Column& col : kLabelColumns) port[col.name] = c_.text(col.control, p);
      // Whether the voltage's and the current's reads answered: the log's
      // watts are empty otherwise.
      bool answered = true;
      for (const qlm::RegisterRead& r : reading.reads) {
        const int n = qlm::register_number_of(r.register_byte);
        if (qlm::port_index_of(r.register_byte) == p && n >= qlm::kRegVoltageLow &&
            n <= qlm::kRegCurrentLow + 1 && r.failed())
          answered = false;
      }
      port["power_answered"] = answered;
      cycle["ports"].push_back(port);
    }
    cycles.push_back(cycle);
  }
  nlohmann::json cycles = nlohmann::json::array();

 private:
  const qlm::ControlModel& c_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: log_sequence DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  uint64_t clock_ms = 500;
  qlm::SimulatedModuleOptions options;
  options.clock_ms = [&] { return clock_ms; };
  qlm::SimulatedModule module(options);
  qlm::set_adapter_factory([&] { return std::make_unique<qlm::ObservingAdapter>(module, [](const qlm::AdapterCall&) {}); });

  NoPrompt prompt;
  std::ostringstream errors;
  qlm::Form1 form(prompt, errors);
  qlm::LogSession log(form, {});
  std::string error;
  if (!log.start(dir + "/log.csv", error)) {
    std::cerr << error << '\n';
    return 1;
  }
  LabelRecorder labels(form.controls());
  form.add_listener(labels);
  qlm::TelemetryRecorder recorder(form.controls());
  form.add_listener(recorder);
  int cut_short = 0;

  auto pick_mode = [&](int mode) {
    form.user_select(C::mode_list, 0, mode);
    form.mode_list_Click();
  };
  auto pick_address = [&](int n) {
    form.user_select(C::I2CAddress, 0, n - 1);
    form.I2CAddress_Click();
  };
  auto read = [&] {
    clock_ms += 1000;
    form.read_from_device_register_0_Click();
  };

  form.Form_Load();
  pick_mode(qlm::kModeAuto);
  read();
  read();
  module.raise_at_transfer(20);  // this cycle ends at its 20th read
  read();
  ++cut_short;
  pick_mode(qlm::kModePowerManagement);
  read();
  module.fail_transfers(4);  // every read fails: the cycle completes on stale values
  read();
  module.fail_transfers(0);
  read();
  pick_address(5);  // nothing answers there
  read();
  pick_address(1);
  read();
  pick_mode(qlm::kModeSemiAuto);
  read();

  form.remove_listener(recorder);
  form.remove_listener(labels);
  log.stop();
  std::string exported = qlm::log_header_line();
  for (std::size_t i = 0; i < recorder.history().size(); ++i) recorder.append_log_lines(exported, i);
  std::ofstream(dir + "/export.csv", std::ios::binary) << exported;
  form.Form_Unload();
  qlm::set_adapter_factory({});

  nlohmann::json expected;
  for (std::string_view c : qlm::log_columns()) expected["columns"].push_back(std::string(c));
  expected["cycles"] = labels.cycles;
  expected["cut_short"] = cut_short;
  std::ofstream(dir + "/expected.json") << expected.dump(2) << '\n';
  return 0;
}
