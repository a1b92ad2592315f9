#pragma once
// A reading as a compact text table for a person at a terminal: the chip and
// its global bits on top, then one row per port with the measurement log's
// values (the panel's text forms, no display rule).
#include <string>

#include "reading.h"

namespace qlm::tool {

std::string reading_table(const Reading& reading);

}  // namespace qlm::tool
