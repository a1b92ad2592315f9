/*
 * Turns one reading into text in two stages: header lines built from the decoded chip and two
 * registers' fields, then a grid cut from the measurement log's rows. The whole grid is collected
 * before a line of it is written, because a column's width depends on its longest cell.
 */
#include "reading_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "log_format.h"

namespace qlm::tool {

namespace {

// The log's columns from "port" on: time, address and mode are said above the table.
constexpr std::size_t kFirstColumn = 3;
// Stops the build if the log's columns are reordered, since the table would otherwise start at the
// wrong one.
static_assert(kLogColumns[kFirstColumn].value == ColumnValue::kPort);
constexpr std::size_t kTableColumns = kLogColumnCount - kFirstColumn;

std::string bits_line(const char* title, const Reading& reading, int register_number) {
  std::string line = title;
  const int byte = reading.value_of(register_byte(register_number));
  for (const FieldInfo& field : register_fields(register_number))
    line += "  " + std::string(field.name) + " " + std::to_string(field.value_in(byte));
  return line + "\n";
}

}  // namespace

std::string reading_table(const Reading& reading) {
  const ChipDecode decoded = decode(reading);
  std::string out = iso8601_utc_ms(reading.time) + "  address " + std::to_string(reading.address()) +
                    "  chip id " + std::to_string(decoded[FieldId::chip_id]) + "  revision " +
                    std::to_string(decoded[FieldId::chip_revision]) + "\n";
  out += bits_line("global", reading, kRegGlobalControl);
  out += bits_line("test  ", reading, kRegTest);

  // Row 0 holds the headings, so they count towards the widths like the values.
  std::vector<std::array<std::string, kTableColumns>> rows(1);
  for (std::size_t c = 0; c < kTableColumns; ++c) rows[0][c] = kLogColumns[kFirstColumn + c].heading;
  for (const LogRow& log_row : log_rows(reading, "")) {
    auto& row = rows.emplace_back();
    for (std::size_t c = 0; c < kTableColumns; ++c) row[c] = log_row[kFirstColumn + c];
  }
  std::array<std::size_t, kTableColumns> width{};
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The width is the column's maximum, so this unsigned subtraction cannot wrap: width 7 and a
      // 5-byte cell give 2 blanks.
      const std::string pad(width[c] - row[c].size(), ' ');
      if (c) line += "  ";
      // Texts left-aligned, numbers right-aligned.
      line += kLogColumns[kFirstColumn + c].text ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Padding after a left-aligned last cell has been trimmed by now.
    out += line + "\n";
  }
  return out;
}

}  // namespace qlm::tool
