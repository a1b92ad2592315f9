#pragma once
// The QLM6610 as data: its registers, every field with its bit position and
// width, the code tables, the conversions of the measurement registers and the
// operating modes of the module. Everything that reads, writes, decodes or
// simulates the chip derives from these tables; nothing else restates them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr int kPortCount = 4;

// Register byte: register number in bits 7..3, port index in bits 2..0.
constexpr int16_t register_byte(int register_number, int port_index = 0) {
  return static_cast<int16_t>(register_number * 8 + port_index);
}
constexpr int register_number_of(int register_byte) { return register_byte >> 3; }
constexpr int port_index_of(int register_byte) { return register_byte & 7; }

// Global registers (0, 1, 15) are addressed at port index 0 only; 2 to 13
// exist once per port.
enum RegisterNumber : int {
  kRegFaults = 0,
  kRegGlobalControl = 1,
  kRegFunction = 2,
  kRegPortControl = 3,
  kRegPortStatus = 4,
  kRegDetectStatus = 5,
  kRegResistanceLow = 6,
  kRegVoltageLow = 8,
  kRegCurrentLow = 10,
  kRegTemperatureLow = 12,
  kRegTest = 15,
};

constexpr bool is_per_port_register(int number) { return number >= 2 && number <= 13; }

// The four registers the host writes.
inline constexpr std::array<int, 4> kControlRegisters{kRegGlobalControl, kRegFunction,
                                                      kRegPortControl, kRegTest};
constexpr bool is_control_register(int number) {
  for (int control : kControlRegisters)
    if (number == control) return true;
  return false;
}

// Every field of a decoded register, in the order the read cycle fills them.
enum class FieldId : uint8_t {
  // register 0
  port_fault,  // one bit per port, bits 4..7 for ports 1..4
  chip_id,
  chip_revision,
  // register 1
  tsd_fault,
  ac_high,
  ac_low,
  uv_ov_faults_disable,
  all_ports_disable,
  software_reset,
  // register 2
  discovery_fault_disable,
  disconnect_disable,
  function,
  // register 3
  port_disable,
  a_to_d_start,
  a_to_d_abort,
  class_power_limit_enable,
  // register 4
  discovery_fail,
  function_done,
  power_class,
  fault,
  // register 5
  a_to_d_active,
  detect_status,
  // register 15
  tsd_test,
  discovery_halt,
  discovery_timers_disable,
  por_disable,
  dc_disconnect_timer_disable,
  ted_timer_disable,
};

// The code table a field's value is an entry of; none for bits and numbers.
enum class CodeTable : uint8_t { kNone, kFunction, kClass, kFault, kDetectStatus };

// How the outputs report a field besides its value.
struct FieldReport {
  CodeTable texts = CodeTable::kNone;
  // Position among a port's status columns (the measurement log's columns,
  // the first keys of a port in JSON); -1: not one of them.
  int8_t status_column = -1;
  // A state the user watches: a change of it is an event (the panel's
  // timeline, watch --json) with this title. Empty: no event.
  std::string_view event_title;
  // A status column's heading in `qlm6610 read`'s table, where it is
  // shorter than the name; empty: the name.
  std::string_view heading = {};
};

struct FieldInfo {
  FieldId id;
  std::string_view name;  // as scripts and snapshots name it
  int register_number;
  uint8_t shift;
  uint8_t width;
  bool writable;       // one of the control registers' bits the host sends
  bool self_clearing;  // reads back 0 after the chip has acted on it
  // A field of a global register that belongs to one port (register 0's
  // fault bits): that port index; -1 for every other field.
  int8_t port;
  FieldReport report = {};

  constexpr uint8_t mask() const { return static_cast<uint8_t>(((1u << width) - 1u) << shift); }
  constexpr int value_in(int byte) const { return (byte >> shift) & ((1 << width) - 1); }
  constexpr int max_value() const { return (1 << width) - 1; }
};

namespace chip_detail {
using F = FieldId;
inline constexpr FieldReport kPortFaultReport{.status_column = 6, .event_title = "Port fault"};
inline constexpr FieldInfo kFields[] = {
    {F::port_fault, "port_fault", kRegFaults, 4, 1, false, false, 0, kPortFaultReport},
    {F::port_fault, "port_fault", kRegFaults, 5, 1, false, false, 1, kPortFaultReport},
    {F::port_fault, "port_fault", kRegFaults, 6, 1, false, false, 2, kPortFaultReport},
    {F::port_fault, "port_fault", kRegFaults, 7, 1, false, false, 3, kPortFaultReport},
    {F::chip_id, "chip_id", kRegFaults, 0, 2, false, false, -1},
    {F::chip_revision, "chip_revision", kRegFaults, 2, 2, false, false, -1},
    // register 1, bits 7..6 unused
    {F::tsd_fault, "tsd_fault", kRegGlobalControl, 5, 1, true, false, -1, {.event_title = "TSD fault"}},
    {F::ac_high, "ac_high", kRegGlobalControl, 4, 1, true, false, -1, {.event_title = "AC high"}},
    {F::ac_low, "ac_low", kRegGlobalControl, 3, 1, true, false, -1, {.event_title = "AC low"}},
    {F::uv_ov_faults_disable, "uv_ov_faults_disable", kRegGlobalControl, 2, 1, true, false, -1},
    {F::all_ports_disable, "all_ports_disable", kRegGlobalControl, 1, 1, true, false, -1},
    {F::software_reset, "software_reset", kRegGlobalControl, 0, 1, true, true, -1},
    // register 2, bits 7..6 unused
    {F::discovery_fault_disable, "discovery_fault_disable", kRegFunction, 5, 1, true, false, -1},
    {F::disconnect_disable, "disconnect_disable", kRegFunction, 4, 1, true, false, -1},
    {F::function, "function", kRegFunction, 0, 4, true, false, -1,
     {.texts = CodeTable::kFunction, .status_column = 0, .event_title = {}}},
    // register 3, bits 7..5 and 0 unused
    {F::port_disable, "port_disable", kRegPortControl, 4, 1, true, false, -1},
    {F::a_to_d_start, "a_to_d_start", kRegPortControl, 3, 1, true, false, -1},
    {F::a_to_d_abort, "a_to_d_abort", kRegPortControl, 2, 1, true, false, -1},
    {F::class_power_limit_enable, "class_power_limit_enable", kRegPortControl, 1, 1, true, false, -1},
    // register 4, read only
    {F::discovery_fail, "discovery_fail", kRegPortStatus, 7, 1, false, false, -1, {.status_column = 4, .event_title = {}, .heading = "disc_fail"}},
    {F::function_done, "function_done", kRegPortStatus, 6, 1, false, false, -1, {.status_column = 5, .event_title = {}, .heading = "done"}},
    {F::power_class, "class", kRegPortStatus, 3, 3, false, false, -1,
     {.texts = CodeTable::kClass, .status_column = 2, .event_title = "Class"}},
    {F::fault, "fault", kRegPortStatus, 0, 3, false, false, -1,
     {.texts = CodeTable::kFault, .status_column = 3, .event_title = "Fault"}},
    // register 5, read only, bits 7..4 unused
    {F::a_to_d_active, "a_to_d_active", kRegDetectStatus, 3, 1, false, false, -1},
    {F::detect_status, "detect_status", kRegDetectStatus, 0, 3, false, false, -1,
     {.texts = CodeTable::kDetectStatus, .status_column = 1, .event_title = "Detection status"}},
    // register 15, bits 7 and 0 unused
    {F::tsd_test, "tsd_test", kRegTest, 6, 1, true, false, -1},
    {F::discovery_halt, "discovery_halt", kRegTest, 5, 1, true, false, -1},
    {F::discovery_timers_disable, "discovery_timers_disable", kRegTest, 4, 1, true, false, -1},
    {F::por_disable, "por_disable", kRegTest, 3, 1, true, false, -1},
    {F::dc_disconnect_timer_disable, "dc_disconnect_timer_disable", kRegTest, 2, 1, true, false, -1},
    {F::ted_timer_disable, "ted_timer_disable", kRegTest, 1, 1, true, false, -1},
};
}  // namespace chip_detail

// Every field, in read-cycle order; register 0's fault bit once per port.
constexpr std::span<const FieldInfo> all_fields() { return chip_detail::kFields; }

namespace chip_detail {
constexpr std::span<const FieldInfo> find_register_fields(int register_number) {
  const std::span<const FieldInfo> all = kFields;
  std::size_t first = all.size(), count = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].register_number == register_number) {
      if (count == 0) first = i;
      ++count;
    }
  return count == 0 ? std::span<const FieldInfo>{} : all.subspan(first, count);
}
constexpr std::array<std::span<const FieldInfo>, 16> make_register_spans() {
  std::array<std::span<const FieldInfo>, 16> spans{};
  for (int n = 0; n < 16; ++n) spans[n] = find_register_fields(n);
  return spans;
}
// Looked up on every read of a cycle: computed once, at compile time.
inline constexpr std::array<std::span<const FieldInfo>, 16> kRegisterSpans = make_register_spans();

inline constexpr std::size_t kFieldIdCount = static_cast<std::size_t>(FieldId::ted_timer_disable) + 1;
// A port's status columns, in their order.
constexpr std::size_t count_status_columns() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::size(kFields); ++i)
    if (kFields[i].report.status_column >= 0 && kFields[i].port <= 0) ++n;
  return n;
}
inline constexpr std::size_t kStatusColumnCount = count_status_columns();
constexpr std::array<FieldId, kStatusColumnCount> make_status_columns() {
  std::array<FieldId, kStatusColumnCount> columns{};
  for (std::size_t i = 0; i < std::size(kFields); ++i)
    if (kFields[i].report.status_column >= 0 && kFields[i].port <= 0)
      columns[static_cast<std::size_t>(kFields[i].report.status_column)] = kFields[i].id;
  return columns;
}
// Indices, not pointers: a sanitized build does not take pointer tests as
// constant expressions.
constexpr std::array<uint8_t, kFieldIdCount> make_first_fields() {
  std::array<uint8_t, kFieldIdCount> first{};
  std::array<bool, kFieldIdCount> seen{};
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const auto id = static_cast<std::size_t>(kFields[i].id);
    if (!seen[id]) first[id] = static_cast<uint8_t>(i);
    seen[id] = true;
  }
  return first;
}
inline constexpr std::array<uint8_t, kFieldIdCount> kFirstField = make_first_fields();
}  // namespace chip_detail

// Every FieldId, counted.
inline constexpr std::size_t kFieldCount = chip_detail::kFieldIdCount;

// A port's status in the order the outputs list it: function, detection
// status, class, fault, discovery fail, function done, port fault.
inline constexpr std::array<FieldId, chip_detail::kStatusColumnCount> kPortStatusFields =
    chip_detail::make_status_columns();

// The fields of one register, in read-cycle order (empty for the measurement
// registers, which hold pairs, and for numbers outside 0 to 15).
constexpr std::span<const FieldInfo> register_fields(int register_number) {
  if (register_number < 0 || register_number > 15) return {};
  return chip_detail::kRegisterSpans[register_number];
}

// The entry of `id`; for port_fault the bit of port index `port` (0 to 3).
constexpr const FieldInfo& field_info(FieldId id, int port = 0) {
  const std::size_t first = chip_detail::kFirstField[static_cast<std::size_t>(id)];
  return chip_detail::kFields[id == FieldId::port_fault ? first + (port & 3) : first];
}

constexpr uint8_t field_mask(FieldId id, int port = 0) { return field_info(id, port).mask(); }

// The bits of a register the host may write: the others are sent as 0 and
// read back as 0.
constexpr uint8_t writable_mask(int register_number) {
  uint8_t mask = 0;
  for (const FieldInfo& f : register_fields(register_number))
    if (f.writable) mask |= f.mask();
  return mask;
}

// The writable bits that clear themselves once the chip has acted on them
// (a software reset): written back unchanged, they would act again.
constexpr uint8_t self_clearing_mask(int register_number) {
  uint8_t mask = 0;
  for (const FieldInfo& f : register_fields(register_number))
    if (f.self_clearing) mask |= f.mask();
  return mask;
}

constexpr bool is_read_only_register(int register_number) {
  return writable_mask(register_number) == 0;
}

// Measurement pairs: the low register at an even number, the high register at
// the next; raw = (high AND 0x7F) * 256 + low, the active flag is bit 7 of high.
inline constexpr uint8_t kMeasurementActiveBit = 0x80;
inline constexpr int kRawMax = 32767;

struct MeasurementPair {
  int raw;     // 0 to 32767 for bytes of 0 to 255
  int active;  // 0 or 1
};

constexpr MeasurementPair decode_pair(int low, int high) {
  return {(high & 0x7F) * 256 + low, (high >> 7) & 1};
}

enum class Measurement : uint8_t { kResistance, kVoltage, kCurrent, kTemperature };
inline constexpr std::array<Measurement, 4> kMeasurements{
    Measurement::kResistance, Measurement::kVoltage, Measurement::kCurrent,
    Measurement::kTemperature};

constexpr int low_register(Measurement m) {
  return kRegResistanceLow + 2 * static_cast<int>(m);
}

// Engineering value = raw / divisor.
struct Conversion {
  std::string_view name;  // e.g. "volts_running": quantity and unit
  std::string_view unit;  // "uA", "V", "mA", "degC"
  double divisor;         // counts per unit
  // Decimals of its text form (the panel's labels, the log); 0: rounded to
  // an integer, a tie to the even neighbour.
  int decimals = 0;
  std::string_view heading = {};  // its column's in `qlm6610 read`'s table: "V_run"
};

namespace conversion {
// Detection current through the signature resistance, microamps.
inline constexpr Conversion kMicroamps{"microamps", "uA", 6.068, 0, "uA"};
// Port voltage while powered, and during legacy detection, volts.
inline constexpr Conversion kVoltsRunning{"volts_running", "V", 350.637, 3, "V_run"};
inline constexpr Conversion kVoltsLegacy{"volts_legacy", "V", 1402.696, 3, "V_legacy"};
// Port current while powered, and during classification, milliamps.
inline constexpr Conversion kMilliampsRunning{"milliamps_running", "mA", 36.4078, 2, "mA_run"};
inline constexpr Conversion kMilliampsClassification{"milliamps_classification", "mA", 424.786, 2,
                                                     "mA_class"};
// Port temperature, degrees Celsius.
inline constexpr Conversion kDegreesC{"degrees_c", "degC", 219.0, 0, "degC"};
}  // namespace conversion

// The one or two engineering values a measurement's count converts to. It
// keeps its own count, so that the number of log columns is a constant
// without comparing addresses with null, which a compiler checking for
// undefined behaviour will not do in a constant expression.
class Conversions {
 public:
  constexpr Conversions(const Conversion& only) : items_{&only, nullptr}, count_(1) {}
  constexpr Conversions(const Conversion& first, const Conversion& second)
      : items_{&first, &second}, count_(2) {}
  constexpr std::size_t size() const { return count_; }
  constexpr const Conversion* const* begin() const { return items_.data(); }
  constexpr const Conversion* const* end() const { return items_.data() + count_; }

 private:
  std::array<const Conversion*, 2> items_;
  std::size_t count_;
};

// A measurement as the outputs list it: its name, its raw count's name and
// the engineering values its count converts to.
struct MeasurementInfo {
  Measurement measurement;
  std::string_view name;      // "voltage"
  std::string_view raw_name;  // "voltage_raw"
  std::string_view raw_heading;  // its column's in `qlm6610 read`'s table: "volt_raw"
  Conversions conversions;
};

inline constexpr std::array<MeasurementInfo, 4> kMeasurementInfo{{
    {Measurement::kResistance, "resistance", "resistance_raw", "res_raw", {conversion::kMicroamps}},
    {Measurement::kVoltage, "voltage", "voltage_raw", "volt_raw",
     {conversion::kVoltsRunning, conversion::kVoltsLegacy}},
    {Measurement::kCurrent, "current", "current_raw", "cur_raw",
     {conversion::kMilliampsRunning, conversion::kMilliampsClassification}},
    {Measurement::kTemperature, "temperature", "temperature_raw", "temp_raw", {conversion::kDegreesC}},
}};

// One conversion, told by its name (unique). Constant expressions compare
// names, never addresses: GCC takes a conversion's address compared in one
// (even with nullptr) as no constant under -fsanitize=null.
constexpr bool same_conversion(const Conversion& a, const Conversion& b) { return a.name == b.name; }

// The measurement whose count a conversion converts.
constexpr Measurement measurement_of(const Conversion& c) {
  for (const MeasurementInfo& m : kMeasurementInfo)
    for (const Conversion* each : m.conversions)
      if (same_conversion(*each, c)) return m.measurement;
  return Measurement::kResistance;
}

// Function codes (register 2, bits 3..0); the value is the code.
enum class FunctionCode : uint8_t {
  kDisable = 0,
  kDiscovery1 = 1,
  kDiscovery2 = 2,
  kVoltage = 3,
  kLegacy = 4,
  kClassification = 5,
  kRampUp = 6,
  kSample = 7,
  kRampDown = 8,
  kAcLow = 9,
  kAcHigh = 10,
  kCurrent = 11,
  kTemperature = 12,
};

// Detection-status codes (register 5, bits 2..0) and fault codes (register 4,
// bits 2..0) the chip reports.
enum class DetectStatusCode : uint8_t {
  kDisable = 0,
  kSearching = 1,
  kPowerOn = 2,
  kFault = 3,
  kTest = 4,
  kOtherFault = 5,
};
enum class FaultCode : uint8_t {
  kNone = 0,
  kUvOv = 1,
  kThermal = 2,
  kOverload = 3,
  kDcDisconnect = 4,
};

// Code tables: the texts the panel shows, character for character (some end
// in a blank).
std::span<const std::string_view> function_texts();  // 16 entries, code order
std::string_view class_text(int code);               // 0 to 7
std::string_view fault_text(int code);               // 0 to 7
std::string_view detect_status_text(int code);       // 0 to 7

// The text of a code field's value from the field's own table; nothing for a
// field with no table.
std::optional<std::string_view> field_text(const FieldInfo& field, int value);
// The value as the outputs show it: the table's text, else the number.
std::string value_text(const FieldInfo& field, int value);

// Detection-status texts the panel's zeroing rule compares against.
inline constexpr std::string_view kDetectSearching = "Searching";
inline constexpr std::string_view kDetectDisable = "Disable";

// The module's operating modes, set by jumper JMS1; the value is the
// position in the panel's mode list.
inline constexpr int kModeCount = 3;
inline constexpr int kModeAuto = 0;
inline constexpr int kModeSemiAuto = 1;
inline constexpr int kModePowerManagement = 2;
std::span<const std::string_view> mode_names();  // "Auto", "Semi-Auto", "Power Management"

// 7-bit I2C addresses the module's address jumpers can set.
inline constexpr int kFirstAddress = 1;
inline constexpr int kLastAddress = 31;

// A field by its scripting name: "global.software_reset", "port2.port_disable",
// "port3.function", "chip.chip_id". Port fields take port1 to port4, global
// ones "global" (and "chip" for register 0's identity). Returns nothing for an
// unknown name.
struct FieldRef {
  const FieldInfo* field;
  int port;  // port index 0..3 for per-port fields and port_fault, 0 otherwise
  int register_byte() const;
  std::string name() const;
};
std::optional<FieldRef> find_field(std::string_view name);
// Every field reference, in read-cycle order (per-port fields four times).
std::span<const FieldRef> all_field_refs();

// A field value from its text: a number in range, decimal or hex ("0x0b"), or
// for `function` also its code text ("Current", "Voltage" with or without its
// trailing blank).
std::optional<int> parse_field_value(const FieldInfo& field, std::string_view text);

}  // namespace qlm
