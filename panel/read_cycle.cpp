/*
 * Runs one read of the chip and writes each byte into the controls while the read is still going
 * on. read_chip() calls back with each step; CycleDisplay sends status, detection and measurement
 * registers to functions of their own and shows other registers from a table, built once, that
 * maps a register byte to its fields' controls. The controls are also the display's memory:
 * zeroing() reads the detection label back, so what a port shows depends on the order in which the
 * registers arrive.
 */
#include "read_cycle.h"

#include <vector>

#include "field_controls.h"
#include "read_sequence.h"
#include "text_forms.h"

namespace qlm {

namespace {

using C = ControlId;

// One field of a plainly shown register, resolved to its control once.
struct FieldShow {
  ControlId id;
  ControlKind kind;
  uint8_t element;
  uint8_t shift;
  uint8_t mask;  // after the shift
};

// The fields each register byte of the read sequence shows directly (the
// status, detection and measurement registers have rules of their own).
struct FieldShows {
  std::vector<FieldShow> shows;
  // The end is exclusive. Bytes outside the read sequence keep 0, 0 and so show nothing.
  std::array<std::pair<uint16_t, uint16_t>, 128> range{};  // by register byte: first, end

  FieldShows() {
    for (const ReadStep& step : read_steps()) {
      const int number = register_number_of(step.register_byte);
      const int port = port_index_of(step.register_byte);
      auto& [first, end] = range[step.register_byte];
      // Taken before the fields are appended, and end after them: with 10 entries present and 3
      // fields added, the range is 10 to 13. The two skipped registers get an empty range.
      first = static_cast<uint16_t>(shows.size());
      if (number != kRegPortStatus && number != kRegDetectStatus)
        for (const FieldInfo& f : register_fields(number)) {
          const ControlId id = control_of(f.id);
          shows.push_back({id, control_info(id).kind, static_cast<uint8_t>(element_of(f, port)),
                           f.shift, static_cast<uint8_t>(f.max_value())});
        }
      end = static_cast<uint16_t>(shows.size());
    }
  }
};

const FieldShows& field_shows() {
  // Built at first use and kept; the language runs this initialisation once even if threads meet
  // here.
  static const FieldShows table;
  return table;
}

// Shows the bytes of one run of the read sequence as they arrive.
class CycleDisplay {
 public:
  explicit CycleDisplay(ControlModel& controls) : c_(controls), fields_(field_shows()) {}

  void on_read(const ReadStep& step, int16_t low, int16_t high, int16_t status) {
    const int number = register_number_of(step.register_byte);
    const int p = port_index_of(step.register_byte);
    // A control register that could not be read keeps what its check boxes
    // and function lists showed: the transfer value still holds another
    // register's byte, and the next press of its write button would send
    // that to the chip.
    if (status != 0 && is_control_register(number)) return;
    // Other registers are shown even when their read failed, from whatever the transfer values
    // hold. A measurement waits for the register after its low one, where both bytes are decoded
    // together.
    switch (number) {
      case kRegPortStatus: return show_port_status(p, low);
      case kRegDetectStatus: return show_detect_status(p, low);
      case kRegResistanceLow + 1: return show_resistance(p, decode_pair(low, high));
      case kRegVoltageLow + 1: return show_voltage(p, decode_pair(low, high));
      case kRegCurrentLow + 1: return show_current(p, decode_pair(low, high));
      case kRegTemperatureLow + 1: return show_temperature(p, decode_pair(low, high));
      default: {
        // The mask keeps the index inside the 128 entries.
        const auto [first, end] = fields_.range[step.register_byte & 127];
        for (uint16_t i = first; i < end; ++i) apply(fields_.shows[i], low);
      }
    }
  }

 private:
  void apply(const FieldShow& f, int byte) {
    // For byte 180, shift 4 and mask 3: 180 >> 4 is 11, and 11 & 3 is 3.
    const int value = (byte >> f.shift) & f.mask;
    switch (f.kind) {
      case ControlKind::kCheckBox: c_.set_checked(f.id, f.element, value); break;
      case ControlKind::kFunctionList: c_.set_selected(f.id, f.element, value); break;
      default: c_.set_text(f.id, f.element, integer_text(value).view()); break;
    }
  }

  // A port that is searching or disabled shows no class and no voltage, except
  // in "Power Management".
  bool zeroing(int p) const {
    // Judges by the label's text, so the answer can change as soon as display_detect_status()
    // writes a new one.
    const std::string& status = c_.text(C::detect_status_label, p);
    return (status == kDetectSearching || status == kDetectDisable) &&
           c_.selected(C::mode_list) != kModePowerManagement;
  }

  void show_port_status(int p, int byte) {
    using F = FieldId;
    c_.set_text(C::discovery_fail_label, p, bit_text(field_info(F::discovery_fail).value_in(byte)));
    c_.set_text(C::function_done_label, p, bit_text(field_info(F::function_done).value_in(byte)));
    // Sees the detection status of the previous run: register 5 comes later.
    const uint8_t class_code =
        zeroing(p) ? 0 : static_cast<uint8_t>(field_info(F::power_class).value_in(byte));
    const uint8_t fault_code = static_cast<uint8_t>(field_info(F::fault).value_in(byte));
    const uint8_t port = static_cast<uint8_t>(p);
    // Outside "Power Management", a port that was searching in run 1 and is detected in run 2
    // still gets class 0 here in run 2, and the class read from the chip in run 3. The fault code
    // is not zeroed.
    display_class(c_, port, class_code);
    display_fault(c_, port, fault_code);
  }

  void show_detect_status(int p, int byte) {
    using F = FieldId;
    c_.set_text(C::a_to_d_active_label, p, bit_text(field_info(F::a_to_d_active).value_in(byte)));
    const uint8_t port = static_cast<uint8_t>(p);
    const uint8_t code = static_cast<uint8_t>(field_info(F::detect_status).value_in(byte));
    // Must come before the voltage step of the same run, which reads this label.
    display_detect_status(c_, port, code);
  }

  void show_resistance(int p, MeasurementPair m) {
    c_.set_text(C::resistance_measurement_active, p, bit_text(m.active));
    c_.set_text(C::resistance_raw, p, integer_text(m.raw).view());
    c_.set_text(C::resistance_microamps, p,
                integer_text(round_half_even(m.raw / conversion::kMicroamps.divisor)).view());
  }

  void show_voltage(int p, MeasurementPair m) {
    c_.set_text(C::voltage_measurement_active, p, bit_text(m.active));
    // Sees the detection status this run has just written.
    if (zeroing(p)) {
      // The raw value is blanked along with both voltages; the active flag above is still the one
      // read.
      c_.set_text(C::voltage_raw, p, "0");
      c_.set_text(C::decivolts_running, p, "0.000");
      c_.set_text(C::decivolts_legacy, p, "0.000");
      return;
    }
    c_.set_text(C::voltage_raw, p, integer_text(m.raw).view());
    c_.set_text(C::decivolts_running, p,
                fixed_text(m.raw / conversion::kVoltsRunning.divisor, 3).view());
    // Only the legacy figure depends on its row being enabled; the raw and running values are
    // shown either way.
    c_.set_text(C::decivolts_legacy, p,
                c_.enabled(C::decivolts_legacy, p)
                    ? fixed_text(m.raw / conversion::kVoltsLegacy.divisor, 3).view()
                    : std::string_view("0.000"));
  }

  // Unlike the voltage, the current is not zeroed for a searching or disabled port; only the
  // classification figure follows its row's enabled state.
  void show_current(int p, MeasurementPair m) {
    c_.set_text(C::current_measurement_active, p, bit_text(m.active));
    c_.set_text(C::current_raw, p, integer_text(m.raw).view());
    c_.set_text(C::milliamps_running, p,
                fixed_text(m.raw / conversion::kMilliampsRunning.divisor, 2).view());
    c_.set_text(C::milliamps_classification, p,
                c_.enabled(C::milliamps_classification, p)
                    ? fixed_text(m.raw / conversion::kMilliampsClassification.divisor, 2).view()
                    : std::string_view("0.00"));
  }

  void show_temperature(int p, MeasurementPair m) {
    c_.set_text(C::temperature_measurement_active, p, bit_text(m.active));
    // Here a disabled row hides the raw value too, not just the converted one.
    if (c_.enabled(C::degrees_c, p)) {
      c_.set_text(C::temperature_raw, p, integer_text(m.raw).view());
      c_.set_text(C::degrees_c, p,
                  integer_text(round_half_even(m.raw / conversion::kDegreesC.divisor)).view());
    } else {
      c_.set_text(C::temperature_raw, p, "0");
      c_.set_text(C::degrees_c, p, "0");
    }
  }

  ControlModel& c_;
  const FieldShows& fields_;
};

void display_code(ControlModel& controls, ControlId label, uint8_t port, uint8_t code,
                  std::string_view (*text)(int)) {
  // Leaves the previous text standing; the unsigned type rules out negative codes, so the text
  // function gets 0 to 7 only.
  if (code > 7) return;
  controls.set_text(label, port, text(code));
}

}  // namespace

Reading run_read_cycle(ControlModel& controls, int16_t& bus_address, AdapterControl& link) {
  // Captured by reference below, so it has to outlive the read_chip() call, as a local here does.
  CycleDisplay display(controls);
  return read_chip(link, bus_address,
                   [&](int, const ReadStep& step, int16_t low, int16_t high, int16_t status) {
                     display.on_read(step, low, high, status);
                   });
}

void display_class(ControlModel& controls, const uint8_t& port, const uint8_t& code) {
  display_code(controls, C::class_label, port, code, class_text);
}

void display_fault(ControlModel& controls, const uint8_t& port, const uint8_t& code) {
  display_code(controls, C::fault_label, port, code, fault_text);
}

void display_detect_status(ControlModel& controls, const uint8_t& port, const uint8_t& code) {
  display_code(controls, C::detect_status_label, port, code, detect_status_text);
}

}  // namespace qlm
