#include "layout_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "field_controls.h"

namespace qlm {

namespace {

using C = ControlId;
using F = FieldId;
using M = Measurement;
using A = Align;
constexpr EnabledFrom N = EnabledFrom::kNotByMode;
constexpr EnabledFrom S = EnabledFrom::kSemiAuto;
constexpr EnabledFrom P = EnabledFrom::kPowerManagement;
using H = HeadingKind;

// Frame indices, top to bottom.
constexpr int F1 = 0, F3 = 1, F4 = 2, F5 = 3, F6 = 4, F7 = 5, F9 = 6, F2 = 7;
// Short form for the tables below. It is negative, so test for it before using a row's frame as an
// index into the frame table.
constexpr int W = kOnWindow;

// The order must match the F constants above, which are indices into this table: F2 is 7 because
// Frame2 stands last. Each frame starts 7 px below the end of the one before it (56 + 49 = 105,
// next at 112), so making one taller means moving all those under it. The last ends at 624 + 41 =
// 665, inside the client height of 671.
constexpr std::array<FrameLayout, 8> kFrames{{
    {"Frame1", "Register 0000", {8, 56, 345, 49}},
    {"Frame3", "Register 0001", {8, 112, 649, 41}},
    {"Frame4", "Register 0010", {8, 160, 713, 65}},
    {"Frame5", "Register 0011", {8, 232, 713, 49}},
    {"Frame6", "Register 0100", {8, 288, 601, 73}},
    {"Frame7", "Register 0101", {8, 368, 569, 49}},
    {"Frame9", "Registers 0110 to 1101", {8, 424, 769, 193}},
    {"Frame2", "Register 1111", {8, 624, 769, 41}},
}};

// Frame9's three blocks share their columns.
constexpr std::array<int, 4> kFlagX{112, 136, 160, 184};
// A step of 56 px leaves 7 px between labels 49 px wide.
constexpr std::array<int, 4> kRawX{208, 264, 320, 376};
// Same step as the raw columns. The headings over both are written out separately in kHeadings, 8
// px further right, which centres 33 px in 49; move them together with these.
constexpr std::array<int, 4> kValueX{528, 584, 640, 696};

// Positions for a control with a single element. The zeros only fill the array: with a count of 1,
// element_box() refuses index 1 and above before they could be used.
constexpr std::array<int, 4> kX(int x) { return {x, 0, 0, 0}; }

// Its text is empty, which is what row_label_box() tests for.
constexpr RowLabel kNoLabel{};

// In ControlId order (checked below), so layout_of() can index.
constexpr std::array<ControlLayout, kControlCount> kControls{{
    // header row
    {C::open_first_free_device_succcess, W, kX(8), 24, 185, 17, kNoLabel, {}, N, "Status"},
    {C::mode_list, W, kX(264), 8, 105, 43, kNoLabel, {}, N, "Mode"},
    {C::I2CAddress, W, kX(384), 24, 57, 17, kNoLabel, {}, N, "I2C Address"},
    {C::auto_read, W, kX(456), 16, 121, 33, kNoLabel},
    {C::read_from_device_register_0, W, kX(592), 16, 81, 33, kNoLabel},
    // Frame1
    {C::chip_id, F1, kX(96), 16, 17, 17, {"Chip ID", 48, 41}, field(F::chip_id)},
    {C::chip_revision, F1, kX(192), 16, 17, 17, {"Chip Revision", 120, 65}, field(F::chip_revision)},
    {C::port_fault, F1, {272, 288, 304, 320}, 24, 17, 17, {"Port Fault", 216, 49}, field(F::port_fault)},
    // Frame3
    {C::write_to_register_01, F3, kX(8), 16, 33, 17, kNoLabel, writes(kRegGlobalControl), S, "Write Register 0001"},
    {C::tsd_fault, F3, kX(120), 16, 17, 17, {"TSD Fault", 64, 49}, field(F::tsd_fault), S},
    {C::ac_high, F3, kX(192), 16, 17, 17, {"AC High", 136, 49}, field(F::ac_high), S},
    {C::ac_low, F3, kX(264), 16, 17, 17, {"AC Low", 216, 41}, field(F::ac_low), S},
    {C::uv_ov_faults_disable, F3, kX(400), 16, 17, 17, {"UV/OV Faults Disable", 288, 105}, field(F::uv_ov_faults_disable), S},
    {C::all_channels_disable, F3, kX(512), 16, 17, 17, {"All Ports Disable", 416, 89}, field(F::all_ports_disable), S},
    {C::software_reset, F3, kX(624), 16, 17, 17, {"Software Reset", 544, 73}, field(F::software_reset), S},
    // Frame4
    {C::write_to_register_10, F4, {40, 56, 72, 88}, 24, 17, 17, {"Write", 8, 33, A::kLeft}, writes(kRegFunction), S, "Write Register 0010"},
    {C::function_combo_box, F4, {160, 248, 336, 424}, 24, 89, 21, {"Function", 112, 41}, field(F::function), P},
    {C::discovery_fault_disable, F4, {640, 656, 672, 688}, 24, 17, 17,
     {"Discovery Fault Disable", 520, 113}, field(F::discovery_fault_disable), S},
    {C::disconnect_disable, F4, {640, 656, 672, 688}, 40, 17, 17, {"Disconnect Disable", 520, 113}, field(F::disconnect_disable), S},
    // Frame5
    {C::write_to_register_11, F5, {40, 56, 72, 88}, 24, 17, 17, {"Write", 8, 33, A::kLeft}, writes(kRegPortControl), S, "Write Register 0011"},
    {C::port_enable, F5, {176, 192, 208, 224}, 24, 17, 17, {"Port Disable", 112, 57}, field(F::port_disable), S},
    {C::a_to_d_start, F5, {304, 320, 336, 352}, 24, 17, 17, {"AtoD Start", 248, 49}, field(F::a_to_d_start), S},
    {C::a_to_d_abort, F5, {440, 456, 472, 488}, 24, 17, 17, {"AtoD Abort", 376, 57}, field(F::a_to_d_abort), S},
    {C::class_power_limit_enable, F5, {640, 656, 672, 688}, 24, 17, 17,
     {"Class Power Limit Enable", 512, 121}, field(F::class_power_limit_enable), S},
    // Frame6
    {C::class_label, F6, {40, 136, 232, 328}, 24, 89, 17, {"Class", 8, 25}, field(F::power_class)},
    {C::fault_label, F6, {40, 136, 232, 328}, 48, 89, 17, {"Fault", 8, 25}, field(F::fault)},
    {C::discovery_fail_label, F6, {504, 528, 552, 576}, 24, 17, 17, {"Discovery Fail", 424, 73}, field(F::discovery_fail)},
    {C::function_done_label, F6, {504, 528, 552, 576}, 48, 17, 17, {"Function Done", 424, 73}, field(F::function_done)},
    // Frame7
    {C::detect_status_label, F7, {80, 160, 240, 320}, 24, 73, 17, {"Detect Status", 8, 65}, field(F::detect_status)},
    {C::a_to_d_active_label, F7, {472, 496, 520, 544}, 24, 17, 17, {"AtoD Active", 400, 65}, field(F::a_to_d_active)},
    // Frame9: flags carry the left row label, converted values the right one
    {C::resistance_measurement_active, F9, kFlagX, 40, 17, 17, {"Resistance - Raw", 16, 89}, active_flag(M::kResistance), N, "Resistance Inactive"},
    {C::resistance_raw, F9, kRawX, 40, 49, 17, kNoLabel, raw_count(M::kResistance), N, "Resistance - Raw"},
    {C::resistance_microamps, F9, kValueX, 40, 49, 17, {"microAmps", 456, 65}, converted(conversion::kMicroamps)},
    {C::voltage_measurement_active, F9, kFlagX, 64, 17, 17, {"Voltage Raw", 40, 65}, active_flag(M::kVoltage), N, "Voltage Inactive"},
    {C::voltage_raw, F9, kRawX, 64, 49, 17, kNoLabel, raw_count(M::kVoltage), N, "Voltage Raw"},
    {C::decivolts_running, F9, kValueX, 64, 49, 17, {"Volts Running", 432, 89}, converted(conversion::kVoltsRunning)},
    {C::decivolts_legacy, F9, kValueX, 88, 49, 17, {"Volts Legacy", 432, 89}, converted(conversion::kVoltsLegacy), P},
    {C::current_measurement_active, F9, kFlagX, 112, 17, 17, {"Current - Raw", 40, 65}, active_flag(M::kCurrent), N, "Current Inactive"},
    {C::current_raw, F9, kRawX, 112, 49, 17, kNoLabel, raw_count(M::kCurrent), N, "Current - Raw"},
    {C::milliamps_running, F9, kValueX, 112, 49, 17, {"mA. Running", 456, 65}, converted(conversion::kMilliampsRunning)},
    {C::milliamps_classification, F9, kValueX, 136, 49, 17, {"mA.Classification", 432, 89}, converted(conversion::kMilliampsClassification), P},
    {C::temperature_measurement_active, F9, kFlagX, 160, 17, 17, {"Temperature - Raw", 8, 97}, active_flag(M::kTemperature), N, "Temperature Inactive"},
    {C::temperature_raw, F9, kRawX, 160, 49, 17, kNoLabel, raw_count(M::kTemperature), N, "Temperature - Raw"},
    {C::degrees_c, F9, kValueX, 160, 49, 17, {"Degrees Celsius", 440, 81}, converted(conversion::kDegreesC), P},
    // Frame2
    {C::write_to_register_1111, F2, kX(8), 16, 33, 17, kNoLabel, writes(kRegTest), S, "Write Register 1111"},
    {C::tsd_test, F2, kX(112), 16, 17, 17, {"TSD Test", 48, 57}, field(F::tsd_test), S},
    {C::discovery_halt, F2, kX(208), 16, 17, 17, {"Discovery Halt", 128, 73}, field(F::discovery_halt), S},
    {C::discovery_timers_disable, F2, kX(352), 16, 17, 17, {"Discovery Timers Disable", 224, 121}, field(F::discovery_timers_disable), S},
    {C::por_disable, F2, kX(448), 16, 17, 17, {"POR Disable", 376, 65}, field(F::por_disable), S},
    {C::dc_disconnect_timer_disable, F2, kX(616), 16, 17, 17,
     {"DC Disconnect Timer Disable", 464, 145}, field(F::dc_disconnect_timer_disable), S},
    {C::ted_timer_disable, F2, kX(736), 16, 17, 17, {"TED Timer Disable", 640, 89}, field(F::ted_timer_disable), S},
}};

// Compares each row's id with its position. A swapped or repeated row fails, since one id cannot
// match two positions.
constexpr bool controls_in_enum_order() {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    if (index_of(kControls[i].id) != i) return false;
  return true;
}
// Stops the build instead of letting layout_of() return another control's row.
static_assert(controls_in_enum_order(), "control layouts must follow the ControlId order");

// How many rows show what `match` accepts.
template <typename Match>
constexpr int rows_showing(Match match) {
  int n = 0;
  for (const ControlLayout& row : kControls) n += match(row.shows) ? 1 : 0;
  return n;
}
template <typename Match>
constexpr ControlId row_showing(Match match) {
  for (const ControlLayout& row : kControls)
    if (match(row.shows)) return row.id;
  return C::chip_id;
}

constexpr bool each_shown_once() {
  using W = Shows::What;
  for (std::size_t f = 0; f < kFieldCount; ++f)
    if (rows_showing([f](const Shows& s) { return s.what == W::kField && static_cast<std::size_t>(s.field) == f; }) != 1)
      return false;
  for (const MeasurementInfo& m : kMeasurementInfo) {
    for (const W what : {W::kActive, W::kRaw})
      if (rows_showing([&](const Shows& s) { return s.what == what && s.measurement == m.measurement; }) != 1)
        return false;
    for (const Conversion* c : m.conversions)
      if (rows_showing([c](const Shows& s) { return s.what == W::kConverted && same_conversion(*s.conversion, *c); }) != 1)
        return false;
  }
  return true;
}
static_assert(each_shown_once(), "each field, flag, raw count and converted value has one control");

// What mode selection sets: the controls of writable fields and their write
// buttons at least.
constexpr bool writable_enabled_by_mode() {
  for (const ControlLayout& row : kControls) {
    const bool writes_chip = row.shows.what == Shows::What::kWrites ||
                             (row.shows.what == Shows::What::kField && field_info(row.shows.field).writable);
    if (writes_chip && row.enabled_from == N) return false;
  }
  return true;
}
static_assert(writable_enabled_by_mode(), "a control that writes the chip is enabled by the mode");

// The control of each field, found once.
constexpr std::array<ControlId, kFieldCount> make_field_controls() {
  std::array<ControlId, kFieldCount> controls{};
  for (std::size_t f = 0; f < kFieldCount; ++f)
    controls[f] = row_showing([f](const Shows& s) {
      return s.what == Shows::What::kField && static_cast<std::size_t>(s.field) == f;
    });
  return controls;
}
constexpr std::array<ControlId, kFieldCount> kFieldControls = make_field_controls();

// The controls of each measurement (by its enumerator) and of each conversion.
struct MeasurementControls {
  ControlId active, raw;
};
constexpr std::array<MeasurementControls, kMeasurements.size()> make_measurement_controls() {
  std::array<MeasurementControls, kMeasurements.size()> controls{};
  for (const Measurement m : kMeasurements)
    controls[static_cast<std::size_t>(m)] = {
        row_showing([m](const Shows& s) { return s.what == Shows::What::kActive && s.measurement == m; }),
        row_showing([m](const Shows& s) { return s.what == Shows::What::kRaw && s.measurement == m; })};
  return controls;
}
constexpr std::array<MeasurementControls, kMeasurements.size()> kMeasurementControls = make_measurement_controls();

struct ConversionControl {
  const Conversion* conversion;
  ControlId control;
};
constexpr std::size_t kConversionCount = rows_showing([](const Shows& s) { return s.what == Shows::What::kConverted; });
constexpr std::array<ConversionControl, kConversionCount> make_conversion_controls() {
  std::array<ConversionControl, kConversionCount> controls{};
  std::size_t i = 0;
  for (const ControlLayout& row : kControls)
    if (row.shows.what == Shows::What::kConverted) controls[i++] = {row.shows.conversion, row.id};
  return controls;
}
constexpr std::array<ConversionControl, kConversionCount> kConversionControls = make_conversion_controls();

// The frames in the order mode selection enables their controls.
constexpr auto kEnablingFrames = std::to_array<int>({F3, F2, F4, F9, F5});
constexpr bool enabled_ones_in_enabling_frames() {
  for (const ControlLayout& row : kControls)
    if (row.enabled_from != N && std::find(kEnablingFrames.begin(), kEnablingFrames.end(), row.frame) ==
                                     kEnablingFrames.end())
      return false;
  return true;
}
static_assert(enabled_ones_in_enabling_frames(), "every control the mode enables is in a frame of kEnablingFrames");

// Each row gives its own x values, so headings do not follow when a control's columns move; only
// the flags' row shares its array, kFlagX, with the controls. Rows may stand in any order, as each
// names its frame and kind.
constexpr std::array<HeadingRow, 14> kHeadings{{
    {F1, H::kPortDigits, 8, {272, 288, 304, 320}},
    {F4, H::kPortNames, 8, {192, 272, 360, 448}},
    {F4, H::kPortDigits, 8, {640, 656, 672, 688}},
    {F5, H::kPortDigits, 8, {176, 192, 208, 224}},
    {F5, H::kPortDigits, 8, {304, 320, 336, 352}},
    {F5, H::kPortDigits, 8, {440, 456, 472, 488}},
    {F5, H::kPortDigits, 8, {640, 656, 672, 688}},
    {F6, H::kPortNames, 8, {80, 168, 264, 352}},
    {F6, H::kPortDigits, 8, {504, 528, 552, 576}},
    {F7, H::kPortNames, 8, {104, 184, 256, 336}},
    {F7, H::kPortDigits, 8, {472, 496, 520, 544}},
    {F9, H::kPortDigits, 24, kFlagX},
    {F9, H::kPortNames, 24, {216, 272, 328, 384}},
    {F9, H::kPortNames, 24, {536, 592, 648, 704}},
}};

// The empty name marks a generic caption. "Inactive" sits at y 8 in Frame9, over the flag columns
// and above that frame's port headings at y 24.
constexpr std::array<CaptionLayout, 3> kCaptions{{
    {"Label32", W, "Mode", {216, 24, 33, 17}, A::kRight},
    {"Label3", W, "I2C Address", {384, 8, 65, 17}, A::kLeft},
    {"", F9, "Inactive", {128, 8, 41, kColumnHeadingHeight}, A::kLeft},
}};

// Indexed by port from 0, so port 0 reads "1".
constexpr std::array<std::string_view, kPortCount> kDigits{"1", "2", "3", "4"};
constexpr std::array<std::string_view, kPortCount> kPortNames{"Port 1", "Port 2", "Port 3", "Port 4"};

}  // namespace

std::span<const FrameLayout> frame_layouts() { return kFrames; }
std::span<const ControlLayout> control_layouts() { return kControls; }
std::span<const HeadingRow> heading_rows() { return kHeadings; }
std::span<const CaptionLayout> caption_layouts() { return kCaptions; }

// Plain indexing without a search or a range check: it relies on the order asserted above and on a
// real ControlId.
const ControlLayout& layout_of(ControlId id) { return kControls[index_of(id)]; }

ControlId control_of(FieldId field) { return kFieldControls[static_cast<std::size_t>(field)]; }

ControlId active_control(Measurement m) { return kMeasurementControls[static_cast<std::size_t>(m)].active; }

ControlId raw_control(Measurement m) { return kMeasurementControls[static_cast<std::size_t>(m)].raw; }

ControlId value_control(const Conversion& c) {
  for (const ConversionControl& each : kConversionControls)
    if (each.conversion == &c) return each.control;
  return C::chip_id;  // every conversion has one: each_shown_once()
}

std::vector<ControlId> enabled_by_mode() {
  std::vector<ControlId> controls;
  for (const int frame : kEnablingFrames)
    for (const ControlLayout& row : kControls)
      if (row.frame == frame && row.enabled_from != N) controls.push_back(row.id);
  return controls;
}

// Takes x from the element's column and y, width and height from the row, as all elements share
// them. Element 2 of port_fault gives {304, 24, 17, 17}.
Box element_box(const ControlLayout& layout, int element) {
  // The limit is the control's own count, not the array's size, so a single control's filler
  // columns are refused too. Negative values must be caught here, before the cast to an unsigned
  // index.
  if (element < 0 || element >= control_info(layout.id).count)
    throw std::out_of_range("no element " + std::to_string(element) + " of " +
                            std::string(control_info(layout.id).name));
  return {layout.x[static_cast<std::size_t>(element)], layout.y, layout.w, layout.h};
}

// The label takes its y from the control but has a fixed height, whatever the control's: for
// function_combo_box, 21 px high, it is {112, 24, 41, 17}.
Box row_label_box(const ControlLayout& layout) {
  if (layout.label.text.empty()) return {};
  return {layout.label.x, layout.y, layout.label.w, kRowLabelHeight};
}

// Ports count from 0. A port outside 0 to 3 throws std::out_of_range from at(); a negative one
// becomes a huge index and throws as well.
std::string_view heading_text(HeadingKind kind, int port) {
  return kind == HeadingKind::kPortDigits ? kDigits.at(static_cast<std::size_t>(port))
                                          : kPortNames.at(static_cast<std::size_t>(port));
}

// The row stores no width, so it follows from the kind: port 2 of the first heading row gives
// {304, 8, 9, 17}. A bad port throws, as in heading_text().
Box heading_box(const HeadingRow& row, int port) {
  const int w = row.kind == HeadingKind::kPortDigits ? kDigitHeadingWidth : kPortHeadingWidth;
  return {row.x.at(static_cast<std::size_t>(port)), row.y, w, kColumnHeadingHeight};
}

}  // namespace qlm
