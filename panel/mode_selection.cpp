/*
 * Answers which controls each operating mode enables and which jumper instruction it shows. The
 * table is built from the layout rows on the first call and then kept, so spans handed out stay
 * valid.
 */
#include "mode_selection.h"

#include <algorithm>
#include <vector>

#include "field_controls.h"
#include "layout_table.h"

namespace qlm {

namespace {

// By mode (Auto, Semi-Auto, Power Management), from the first mode that
// enables the control (its layout row).
constexpr std::array<bool, kModeCount> by_mode(EnabledFrom from) {
  // Mode 0 gives false and mode 2 true whatever `from` is. kNotByMode would therefore act like
  // kPowerManagement, so enabled_by_mode() must not list such controls.
  return {false, from == EnabledFrom::kSemiAuto, true};
}

const std::vector<EnablingRow>& enabling_rows() {
  static const std::vector<EnablingRow> rows = [] {
    std::vector<EnablingRow> made;
    for (const ControlId id : enabled_by_mode()) made.push_back({id, by_mode(layout_of(id).enabled_from)});
    return made;
  }();
  return rows;
}

constexpr std::string_view kPins12 =
    "Insure pins 1 and 2 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";
constexpr std::string_view kPins23 =
    "Insure pins 2 and 3 of jumper JMS1 are connected, and then reset the device using pushbutton "
    "switch S1";

}  // namespace

// Any value but 2, even one out of range, gets the pins 1 and 2 text.
std::string_view mode_message(int mode) { return mode == 2 ? kPins23 : kPins12; }

std::span<const EnablingRow> enabling_table() { return enabling_rows(); }

bool in_enabling_table(ControlId control) {
  return std::ranges::any_of(enabling_rows(), [control](const EnablingRow& row) { return row.control == control; });
}

}  // namespace qlm
