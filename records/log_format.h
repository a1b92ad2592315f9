#pragma once
// The measurement log's CSV format (RFC 4180: UTF-8, a header row, commas,
// fields quoted when they need it, "\n" line ends): one row per port per read
// cycle. The panel fills a row with the texts its labels show; the
// command-line tool with the same text forms from a reading, without the
// panel's display rules.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "log_columns.h"
#include "reading.h"

namespace qlm {

// One row: a text per column of kLogColumns (log_columns.h).
using LogRow = std::array<std::string, kLogColumnCount>;

// time, address, mode, port, function, detect_status, class, fault, ...
const std::array<std::string_view, kLogColumnCount>& log_columns();

// "2026-12-22T17:55:01.123Z"
std::string iso8601_utc_ms(std::chrono::system_clock::time_point time);

// A field as CSV: quoted (with quotes doubled) when it holds a comma, a
// quote, a CR or a LF.
void append_csv_field(std::string& out, std::string_view field);
// The header line, "\n"-terminated.
std::string log_header_line();
// One row as a "\n"-terminated line.
void append_log_line(std::string& out, const LogRow& row);

// A derived quantity as the log writes it, to its decimals; empty when unknown.
std::string quantity_text(const DerivedQuantity& q, std::optional<double> value);
// A port's power as the log writes it: watts to the milliwatt, empty when unknown.
std::string watts_text(std::optional<double> watts);

// The four rows of a reading, its values in the panel's text forms with no
// display rule (nothing zeroed or hidden); `mode` as the mode list shows it,
// empty when unknown.
std::array<LogRow, kPortCount> log_rows(const Reading& reading, std::string_view mode);

}  // namespace qlm
