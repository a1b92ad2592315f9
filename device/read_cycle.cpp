/*
 * Polls the chip once and shows the result: bytes are fetched through the adapter, cut into fields
 * by the register tables and written to the control model as the cycle goes along. Simple fields
 * share one generic path through apply(), while coded labels and measurement pairs have their own
 * methods. The model also serves as memory, because the detection status text stored there decides
 * whether class and voltage are blanked.
 */
#include "read_cycle.h"

#include "register_map.h"
#include "text_forms.h"

namespace qlm {

namespace {

using C = ControlId;

// Holds references to the caller's objects and lives for one run, so both transfer values start at
// 0 in every cycle.
class ReadCycle {
 public:
  ReadCycle(ControlModel& controls, int16_t& bus_address, AdapterControl& link)
      : c_(controls), bus_(bus_address), link_(link) {}

  // The order is part of the result. When a port starts searching, this run still shows its class,
  // judged by the old status text, but already shows its voltage as "0.000"; the class follows in
  // the next run.
  void run() {
    read_register_fields(kRegFaults);
    read_register_fields(kRegGlobalControl);
    read_per_port_fields(kRegFunction);
    read_per_port_fields(kRegPortControl);
    read_port_status();
    read_detect_status();
    read_resistance();
    read_voltage();
    read_current();
    read_temperature();
    read_register_fields(kRegTest);
  }

 private:
  // The status is not examined: a failed read leaves `into` as it was.
  void read(int16_t reg, int16_t& into) { link_.MiscCommand(kMiscByteRead, bus_, reg, into); }

  // The control's kind picks the setter; a kind other than checkbox or function list is shown as a
  // decimal number.
  void apply(const Field& f, int element, int v) {
    const int value = field_value(f, v);
    switch (control_info(f.control).kind) {
      case ControlKind::kCheckBox: c_.set_checked(f.control, element, value); break;
      case ControlKind::kFunctionList: c_.set_selected(f.control, element, value); break;
      default: c_.set_text(f.control, element, integer_text(value).view()); break;
    }
  }

  // For global registers the field table names the target element, so one byte can fill several
  // elements, as the four port fault bits of register 0 do.
  void read_register_fields(int number) {
    const RegisterInfo& info = register_info(number);
    read(register_byte(number), lo_);
    for (const Field& f : info.fields) apply(f, f.element, lo_);
  }

  // Here the table's element is -1 and the port index takes its place. A byte of 0x29 from
  // register 2 gives 1 for bit 5, 0 for bit 4 and function code 9.
  void read_per_port_fields(int number) {
    const RegisterInfo& info = register_info(number);
    for (int p = 0; p < kPortCount; ++p) {
      read(register_byte(number, p), lo_);
      for (const Field& f : info.fields) apply(f, p, lo_);
    }
  }

  // A port that is searching or disabled shows no class and no voltage, except
  // in "Power Management".
  bool zeroing(int p) const {
    // Compares the displayed text, not a code, so the answer depends on when read_detect_status
    // last wrote the label.
    const std::string& status = c_.text(C::detect_status_label, p);
    return (status == kDetectSearching || status == kDetectDisable) &&
           c_.selected(C::mode_list) != kPowerManagementMode;
  }

  // Fields are taken by position, so the order of the register 4 table matters. A byte of 0x9A
  // gives fail 1, done 0, class 3 and fault 2.
  void read_port_status() {
    const auto& f = register_info(kRegPortStatus).fields;  // fail, done, class, fault
    for (int p = 0; p < kPortCount; ++p) {
      read(register_byte(kRegPortStatus, p), lo_);
      apply(f[0], p, lo_);
      apply(f[1], p, lo_);
      // Sees the detection status of the previous run: register 5 comes later.
      const uint8_t class_code = zeroing(p) ? 0 : static_cast<uint8_t>(field_value(f[2], lo_));
      // The fault code is shown as read, even for a port whose class is zeroed.
      const uint8_t fault_code = static_cast<uint8_t>(field_value(f[3], lo_));
      const uint8_t port = static_cast<uint8_t>(p);
      display_class(c_, port, class_code);
      display_fault(c_, port, fault_code);
    }
  }

  void read_detect_status() {
    const auto& f = register_info(kRegDetectStatus).fields;  // active, status
    for (int p = 0; p < kPortCount; ++p) {
      read(register_byte(kRegDetectStatus, p), lo_);
      apply(f[0], p, lo_);
      const uint8_t port = static_cast<uint8_t>(p);
      const uint8_t code = static_cast<uint8_t>(field_value(f[1], lo_));
      display_detect_status(c_, port, code);
    }
  }

  // The high register directly follows the low one in number. Bytes 0x34 and 0x81 decode to raw 1
  // * 256 + 52 = 308 with the active flag set.
  MeasurementPair read_pair(int low_register, int p) {
    read(register_byte(low_register, p), lo_);
    read(register_byte(low_register + 1, p), hi_);
    return decode_pair(lo_, hi_);
  }

  void read_resistance() {
    for (int p = 0; p < kPortCount; ++p) {
      const MeasurementPair m = read_pair(kRegResistanceLow, p);
      c_.set_text(C::resistance_measurement_active, p, bit_text(m.active));
      c_.set_text(C::resistance_raw, p, integer_text(m.raw).view());
      // Rounded to a whole number: raw 308 / 6.068 is about 50.76 and shows as 51.
      c_.set_text(C::resistance_microamps, p,
                  integer_text(round_half_even(m.raw / kResistanceDivisor)).view());
    }
  }

  void read_voltage() {
    for (int p = 0; p < kPortCount; ++p) {
      const MeasurementPair m = read_pair(kRegVoltageLow, p);
      // Set before the zeroing check, so the active flag stays visible for a port whose voltage is
      // blanked.
      c_.set_text(C::voltage_measurement_active, p, bit_text(m.active));
      // Sees the detection status this run has just written.
      if (zeroing(p)) {
        c_.set_text(C::voltage_raw, p, "0");
        c_.set_text(C::decivolts_running, p, "0.000");
        c_.set_text(C::decivolts_legacy, p, "0.000");
        continue;
      }
      c_.set_text(C::voltage_raw, p, integer_text(m.raw).view());
      // Raw 16830 / 350.637 shows as 47.998.
      c_.set_text(C::decivolts_running, p, fixed_text(m.raw / kRunningVoltDivisor, 3).view());
      // The legacy scale shows a value only while its control is enabled; the raw count and the
      // running scale do not depend on that.
      c_.set_text(C::decivolts_legacy, p,
                  c_.enabled(C::decivolts_legacy, p)
                      ? fixed_text(m.raw / kLegacyVoltDivisor, 3).view()
                      : std::string_view("0.000"));
    }
  }

  // No zeroing by detection status here: raw count and running current are shown for every port,
  // and just the classification scale depends on its control being enabled.
  void read_current() {
    for (int p = 0; p < kPortCount; ++p) {
      const MeasurementPair m = read_pair(kRegCurrentLow, p);
      c_.set_text(C::current_measurement_active, p, bit_text(m.active));
      c_.set_text(C::current_raw, p, integer_text(m.raw).view());
      c_.set_text(C::milliamps_running, p, fixed_text(m.raw / kRunningMilliampDivisor, 2).view());
      c_.set_text(C::milliamps_classification, p,
                  c_.enabled(C::milliamps_classification, p)
                      ? fixed_text(m.raw / kClassMilliampDivisor, 2).view()
                      : std::string_view("0.00"));
    }
  }

  void read_temperature() {
    for (int p = 0; p < kPortCount; ++p) {
      const MeasurementPair m = read_pair(kRegTemperatureLow, p);
      c_.set_text(C::temperature_measurement_active, p, bit_text(m.active));
      // Unlike the current, a disabled degrees control also blanks the raw count. When enabled,
      // raw 5475 / 219 shows as 25.
      if (c_.enabled(C::degrees_c, p)) {
        c_.set_text(C::temperature_raw, p, integer_text(m.raw).view());
        c_.set_text(C::degrees_c, p, integer_text(round_half_even(m.raw / kDegreesDivisor)).view());
      } else {
        c_.set_text(C::temperature_raw, p, "0");
        c_.set_text(C::degrees_c, p, "0");
      }
    }
  }

  ControlModel& c_;
  int16_t& bus_;
  AdapterControl& link_;
  int16_t lo_ = 0;  // single registers and the low register of each pair
  int16_t hi_ = 0;  // the high register of each pair
};

void display_code(ControlModel& controls, ControlId label, uint8_t port, uint8_t code,
                  std::string_view (*text)(int)) {
  // The text tables hold eight entries and throw on a larger index, so this check must come before
  // the lookup.
  if (code > 7) return;
  controls.set_text(label, port, text(code));
}

}  // namespace

void run_read_cycle(ControlModel& controls, int16_t& bus_address, AdapterControl& link) {
  ReadCycle(controls, bus_address, link).run();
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
