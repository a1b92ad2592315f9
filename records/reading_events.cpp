#include "reading_events.h"

#include "text_forms.h"

namespace qlm {

namespace {

std::string_view name_of(FieldId id) { return field_info(id).name; }

void compare(std::vector<ReadingEvent>& out, int port, FieldId id, std::string_view from,
             std::string_view to) {
  if (from != to) out.push_back({port, name_of(id), std::string(from), std::string(to)});
}

void compare_bit(std::vector<ReadingEvent>& out, int port, FieldId id, bool from, bool to) {
  compare(out, port, id, bit_text(from), bit_text(to));
}

}  // namespace

std::vector<ReadingEvent> reading_events(const ChipDecode& before, const ChipDecode& after) {
  std::vector<ReadingEvent> events;
  for (int p = 0; p < kPortCount; ++p) {
    const PortDecode& a = before.ports[p];
    const PortDecode& b = after.ports[p];
    const int port = p + 1;
    compare(events, port, FieldId::detect_status, detect_status_text(a.detect_status),
            detect_status_text(b.detect_status));
    compare(events, port, FieldId::power_class, class_text(a.power_class),
            class_text(b.power_class));
    compare(events, port, FieldId::fault, fault_text(a.fault), fault_text(b.fault));
    compare_bit(events, port, FieldId::port_fault, a.port_fault, b.port_fault);
  }
  compare_bit(events, 0, FieldId::tsd_fault, before.tsd_fault, after.tsd_fault);
  compare_bit(events, 0, FieldId::ac_high, before.ac_high, after.ac_high);
  compare_bit(events, 0, FieldId::ac_low, before.ac_low, after.ac_low);
  return events;
}

std::vector<ReadingEvent> reading_events(const Reading& before, const Reading& after) {
  return reading_events(decode(before), decode(after));
}

std::string_view reading_event_title(std::string_view kind) {
  if (kind == name_of(FieldId::detect_status)) return "Detection status";
  if (kind == name_of(FieldId::power_class)) return "Class";
  if (kind == name_of(FieldId::fault)) return "Fault";
  if (kind == name_of(FieldId::port_fault)) return "Port fault";
  if (kind == name_of(FieldId::tsd_fault)) return "TSD fault";
  if (kind == name_of(FieldId::ac_high)) return "AC high";
  if (kind == name_of(FieldId::ac_low)) return "AC low";
  return kind;
}

}  // namespace qlm
