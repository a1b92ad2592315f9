#pragma once
// The operating modes and what each one lets the user change.
#include <array>
#include <span>
#include <string_view>

#include "control_id.h"

namespace qlm {

// The jumper instruction shown when a mode is picked.
std::string_view mode_message(int mode);

struct EnablingRow {
  ControlId control;
  std::array<bool, kModeCount> enabled;  // by mode
};

// The enabling table, row by row; within a row, controls in the order listed.
std::span<const EnablingRow> enabling_table();

// Whether mode selection sets the enabled state of `control`.
bool in_enabling_table(ControlId control);

}  // namespace qlm
