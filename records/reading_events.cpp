#include "reading_events.h"

namespace qlm {

namespace {

bool watched(const FieldInfo& field) { return !field.report.event_title.empty(); }

void compare(std::vector<ReadingEvent>& out, int port, const FieldInfo& field, int from, int to) {
  if (from == to) return;
  out.push_back({port, field.name, value_text(field, from), value_text(field, to)});
}

}  // namespace

// The watched fields of the chip table: a port's in the order of its status
// columns, then the global ones in table order.
std::vector<ReadingEvent> reading_events(const ChipDecode& before, const ChipDecode& after) {
  std::vector<ReadingEvent> events;
  for (int p = 0; p < kPortCount; ++p)
    for (const FieldId id : kPortStatusFields) {
      const FieldInfo& field = field_info(id, p);
      if (watched(field)) compare(events, p + 1, field, before.ports[p][id], after.ports[p][id]);
    }
  for (const FieldInfo& field : all_fields())
    if (watched(field) && field.port < 0 && !is_per_port_register(field.register_number))
      compare(events, 0, field, before[field.id], after[field.id]);
  return events;
}

std::vector<ReadingEvent> reading_events(const Reading& before, const Reading& after) {
  return reading_events(decode(before), decode(after));
}

std::string_view reading_event_title(std::string_view kind) {
  for (const FieldInfo& field : all_fields())
    if (field.name == kind && watched(field)) return field.report.event_title;
  return kind;
}

}  // namespace qlm
