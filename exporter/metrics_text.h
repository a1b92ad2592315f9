#pragma once
// The Prometheus text exposition format (version 0.0.4) of the modules' last
// snapshots: HELP and TYPE once per family, base units (volts, amperes,
// degrees Celsius, seconds), labels bus, address and port. A code field is a
// state set: one series per possible state, 1 for the current one. A module
// that is down shows only its up, counter and timestamp series, so no stale
// value stands in for a measurement.
#include <span>
#include <string>
#include <string_view>

#include "module_snapshot.h"

namespace qlm {

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4";

std::string metrics_text(std::span<const ModuleSnapshot> modules);

// A label value with backslash, double quote and line feed escaped.
void append_label_value(std::string& out, std::string_view value);
// The shortest text that reads back as the same double ("48", "0.137", "NaN").
void append_sample_value(std::string& out, double value);

}  // namespace qlm
