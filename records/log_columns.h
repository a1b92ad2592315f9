#pragma once
// Every column of the measurement log, the tool's CSV and its table, in their
// order, with its CSV name, its heading in the table, its unit and where its
// value comes from. Made from the chip table (status fields, measurements
// with their conversions) and the derived quantities: a new field, conversion
// or derived quantity there is a new column here, and every output follows.
#include <array>
#include <cstddef>
#include <string_view>

#include "reading.h"

namespace qlm {

enum class ColumnValue : uint8_t {
  kTime,       // the reading's, UTC
  kAddress,    // 7-bit
  kMode,       // the mode list's text
  kPort,       // 1 to 4
  kField,      // a port's status field: `field`
  kRaw,        // a measurement's raw count: `measurement`
  kConverted,  // a measurement's engineering value: `conversion`
  kDerived,    // a quantity computed from two converted values: `derived`
};

struct LogColumn {
  std::string_view name;     // the CSV header's
  std::string_view heading;  // the table's
  std::string_view unit;     // empty for none
  ColumnValue value;
  FieldId field = FieldId::chip_id;
  Measurement measurement = Measurement::kResistance;
  const Conversion* conversion = nullptr;
  const DerivedQuantity* derived = nullptr;
  bool text = false;  // a code's text (left-aligned in the table), not a number
};

namespace log_detail {
constexpr std::size_t column_count() {
  std::size_t n = 4 + kPortStatusFields.size();
  for (const MeasurementInfo& m : kMeasurementInfo) n += 1 + m.conversions.size();
  return n + kDerivedQuantities.size();
}
}  // namespace log_detail

inline constexpr std::size_t kLogColumnCount = log_detail::column_count();

namespace log_detail {
constexpr std::array<LogColumn, kLogColumnCount> make_columns() {
  std::array<LogColumn, kLogColumnCount> columns{{
      {"time", "time", "", ColumnValue::kTime},
      {"address", "address", "", ColumnValue::kAddress},
      {"mode", "mode", "", ColumnValue::kMode},
      {"port", "port", "", ColumnValue::kPort},
  }};
  std::size_t i = 4;
  for (const FieldId id : kPortStatusFields) {
    const FieldInfo& f = field_info(id);
    columns[i++] = {f.name, f.report.heading.empty() ? f.name : f.report.heading, "",
                    ColumnValue::kField, id, {}, nullptr, nullptr,
                    f.report.texts != CodeTable::kNone};
  }
  for (const MeasurementInfo& m : kMeasurementInfo) {
    columns[i++] = {m.raw_name, m.raw_heading, "", ColumnValue::kRaw, {}, m.measurement};
    for (const Conversion* c : m.conversions)
      columns[i++] = {c->name, c->heading, c->unit, ColumnValue::kConverted, {}, m.measurement, c};
  }
  for (const DerivedQuantity& q : kDerivedQuantities)
    columns[i++] = {q.name, q.heading, q.unit, ColumnValue::kDerived, {}, {}, nullptr, &q};
  return columns;
}
}  // namespace log_detail

inline constexpr std::array<LogColumn, kLogColumnCount> kLogColumns = log_detail::make_columns();

// The columns in groups whose texts change together, as the telemetry
// window's store keeps them: a port's states (address to the last status
// field), each measurement (its raw count and conversions, from one register
// pair), each derived quantity.
struct ColumnGroup {
  std::size_t first, last;  // columns, inclusive
};
inline constexpr std::size_t kFirstMeasurementColumn = 4 + kPortStatusFields.size();
inline constexpr std::size_t kMeasurementGroupCount = kMeasurementInfo.size() + kDerivedQuantities.size();

namespace log_detail {
constexpr std::array<ColumnGroup, kMeasurementGroupCount> make_groups() {
  std::array<ColumnGroup, kMeasurementGroupCount> groups{};
  std::size_t g = 0;
  for (std::size_t c = kFirstMeasurementColumn; c < kLogColumnCount; ++c) {
    const ColumnValue v = kLogColumns[c].value;
    if (v == ColumnValue::kRaw || v == ColumnValue::kDerived) groups[g++] = {c, c};
    else groups[g - 1].last = c;
  }
  return groups;
}
}  // namespace log_detail

// The measurement groups, in column order: one per measurement, then one per
// derived quantity.
inline constexpr std::array<ColumnGroup, kMeasurementGroupCount> kMeasurementGroups =
    log_detail::make_groups();
static_assert(kMeasurementGroups.back().last == kLogColumnCount - 1, "every log column in a group");

// The group that holds a conversion's column.
constexpr std::size_t group_of(const Conversion& c) {
  for (std::size_t g = 0; g < kMeasurementGroups.size(); ++g)
    for (std::size_t i = kMeasurementGroups[g].first; i <= kMeasurementGroups[g].last; ++i)
      if (kLogColumns[i].value == ColumnValue::kConverted && same_conversion(*kLogColumns[i].conversion, c))
        return g;
  return kMeasurementGroups.size();
}

}  // namespace qlm
