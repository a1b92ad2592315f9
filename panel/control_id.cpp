/*
 * Keeps the constant tables behind the panel's controls: a control's row is found by using its id
 * as an index, with no search, and the entries of a list are chosen by a switch on the id.
 */
#include "control_id.h"

#include <array>

#include "chip.h"

namespace qlm {

namespace {

// Made from the same list as ControlId, so kControls[index_of(id)] is id's row.
#define QLM_CONTROL_INFO(name, kind, count, text, enabled_at_creation) \
  {ControlId::name, #name, ControlKind::kind, count, text, enabled_at_creation},
constexpr std::array<ControlInfo, kControlCount> kControls{{QLM_PANEL_CONTROLS(QLM_CONTROL_INFO)}};
#undef QLM_CONTROL_INFO

// Position p holds the text of p + 1, which I2CAddress_Click relies on: position 0 is "1" and
// gives bus address value 2.
constexpr std::array<std::string_view, 31> kAddressEntries{
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

}  // namespace

const ControlInfo& control_info(ControlId id) { return kControls[index_of(id)]; }

std::span<const ControlInfo> all_controls() { return kControls; }

std::span<const std::string_view> control_entries(ControlId id) {
  switch (id) {
    case ControlId::mode_list: return mode_names();
    case ControlId::I2CAddress: return kAddressEntries;
    case ControlId::function_combo_box: return function_texts();
    default: return {};
  }
}

}  // namespace qlm
