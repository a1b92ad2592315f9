/*
 * Writes the header on construction, then builds each completed cycle's rows in a reused buffer
 * and passes them on in one write.
 */
#include "measurement_log.h"

#include "log_format.h"
#include "panel_log_rows.h"

namespace qlm {

MeasurementLog::MeasurementLog(const ControlModel& controls, TextOutput& output)
    : controls_(controls), output_(output) {
  output_.write(log_header_line());
}

void MeasurementLog::read_cycle_completed(const Reading& reading) {
  lines_.clear();
  append_panel_log_lines(lines_, controls_, reading);
  output_.write(lines_);
}

}  // namespace qlm
