#pragma once
// The measurement log's rows as the panel shows them: each value is the text
// of the port's label (or list entry, or check box as "0"/"1") at the end of
// the read cycle, so the log says what the screen said.
#include <array>
#include <string>

#include "control_model.h"
#include "log_format.h"
#include "reading.h"

namespace qlm {

// Ports 1 to 4; time and address from the reading, the mode from the mode list.
std::array<LogRow, kPortCount> panel_log_rows(const ControlModel& controls, const Reading& reading);

// The same four rows appended to `out` as the log's lines, "\n"-terminated.
void append_panel_log_lines(std::string& out, const ControlModel& controls, const Reading& reading);

}  // namespace qlm
