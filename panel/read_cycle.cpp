#include "read_cycle.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "field_controls.h"
#include "mode_selection.h"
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

// The measurements a port that is searching or disabled shows as 0 outside
// "Power Management": its voltage, the detection pulses' and not a running one.
constexpr auto kZeroedWithoutDevice = std::to_array<Measurement>({Measurement::kVoltage});

// The row of kMeasurementInfo whose pair ends at each register number; -1: none.
constexpr std::array<int, 16> make_rows_of_high() {
  std::array<int, 16> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < kMeasurementInfo.size(); ++i)
    rows[static_cast<std::size_t>(low_register(kMeasurementInfo[i].measurement) + 1)] = static_cast<int>(i);
  return rows;
}
constexpr std::array<int, 16> kMeasurementRowOfHigh = make_rows_of_high();

// Each measurement's controls, resolved once: its active flag, its raw count
// and its converted values, in the chip table's order.
struct ValueShow {
  ControlId control;
  const Conversion* conversion;
  // Enabled from creation and never disabled by a mode: no need to ask.
  bool always_enabled;
  ShortText zero;  // its text of 0: "0.000", "0.00", "0"
};
struct MeasurementShow {
  ControlId active, raw;
  std::array<ValueShow, 2> values{};
  std::size_t value_count = 0;
};

const std::array<MeasurementShow, kMeasurements.size()>& measurement_shows() {
  static const std::array<MeasurementShow, kMeasurements.size()> table = [] {
    std::array<MeasurementShow, kMeasurements.size()> made{};
    for (const MeasurementInfo& m : kMeasurementInfo) {
      MeasurementShow& show = made[static_cast<std::size_t>(m.measurement)];
      show.active = active_control(m.measurement);
      show.raw = raw_control(m.measurement);
      for (const Conversion* c : m.conversions) {
        const ControlId id = value_control(*c);
        const bool always = control_info(id).enabled_at_creation && !in_enabling_table(id);
        show.values[show.value_count++] = {id, c, always, conversion_text(*c, 0)};
      }
    }
    return made;
  }();
  return table;
}

// Shows the bytes of one run of the read sequence as they arrive.
class CycleDisplay {
 public:
  explicit CycleDisplay(ControlModel& controls)
      : c_(controls), fields_(field_shows()), measurements_(measurement_shows()) {}

  void on_read(const ReadStep& step, int16_t low, int16_t high, int16_t status) {
    const int number = register_number_of(step.register_byte);
    const int p = port_index_of(step.register_byte);
    // A control register that could not be read keeps what its check boxes
    // and function lists showed: the transfer value still holds another
    // register's byte, and the next press of its write button would send
    // that to the chip.
    if (status != 0 && is_control_register(number)) return;
    switch (number) {
      case kRegPortStatus: return show_port_status(p, low);
      case kRegDetectStatus: return show_detect_status(p, low);
      default: {
        // A measurement pair is shown when its high register has been read.
        if (const int row = kMeasurementRowOfHigh[static_cast<std::size_t>(number) & 15]; row >= 0)
          return show_row(row, p, decode_pair(low, high), std::make_index_sequence<kMeasurementInfo.size()>{});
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

  // A measurement's flag, raw count and converted values. A converted value
  // whose label is disabled shows 0 in its text form ("0.000", "0.00", "0"),
  // and so does the raw count when every one of them is; a measurement of
  // kZeroedWithoutDevice shows 0 throughout while zeroing(p) (it sees the
  // detection status this run has just written).
  template <std::size_t... I>
  void show_row(int row, int p, MeasurementPair m, std::index_sequence<I...>) {
    ((row == static_cast<int>(I) && (show_measurement<I>(p, m), true)) || ...);
  }

  // One per row of kMeasurementInfo, so that its conversions are constants.
  template <std::size_t I>
  void show_measurement(int p, MeasurementPair m) {
    constexpr const MeasurementInfo& info = kMeasurementInfo[I];
    const MeasurementShow& show = measurements_[static_cast<std::size_t>(info.measurement)];
    c_.set_text(show.active, p, bit_text(m.active));
    constexpr bool zeroable =
        std::ranges::find(kZeroedWithoutDevice, info.measurement) != kZeroedWithoutDevice.end();
    const bool zeroed = zeroable && zeroing(p);
    std::array<bool, 2> shown{};
    bool any_shown = false;
    for (std::size_t i = 0; i < info.conversions.size(); ++i) {
      const ValueShow& v = show.values[i];
      shown[i] = !zeroed && (v.always_enabled || c_.enabled(v.control, p));
      any_shown |= v.always_enabled || shown[i];
    }
    if (zeroed || !any_shown)
      c_.set_text(show.raw, p, "0");
    else
      c_.set_text(show.raw, p, integer_text(m.raw).view());
    for (std::size_t i = 0; i < info.conversions.size(); ++i) {
      const ValueShow& v = show.values[i];
      if (shown[i])
        c_.set_text(v.control, p, conversion_text(*info.conversions.begin()[i], m.raw).view());
      else
        c_.set_text(v.control, p, v.zero.view());
    }
  }

  ControlModel& c_;
  const FieldShows& fields_;
  const std::array<MeasurementShow, kMeasurements.size()>& measurements_;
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
