#pragma once
// A reading as rows of the panel's measurement log (records/log_format.h),
// one per port. The tool does not know the module's mode jumper, so the mode
// column stays empty.
#include <string>

#include "reading.h"

namespace qlm::tool {

// The header line, then per reading its four rows.
std::string csv_header();
std::string reading_csv_rows(const Reading& reading);

}  // namespace qlm::tool
