/*
 * Hands a reading to the measurement log's own header and row writers, so both outputs share one
 * column layout.
 */
#include "reading_csv.h"

#include "log_format.h"

namespace qlm::tool {

std::string csv_header() { return log_header_line(); }

std::string reading_csv_rows(const Reading& reading) {
  std::string out;
  for (const LogRow& row : log_rows(reading, "")) append_log_line(out, row);
  return out;
}

}  // namespace qlm::tool
