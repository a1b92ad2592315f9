/*
 * Compares two decoded readings field by field and returns one event per difference, in a fixed
 * order. Codes go through code_change, which stores their texts, and bits through bit_change,
 * which stores numbers; both append to the same list and add nothing for equal values.
 */
#include "watch_events.h"

namespace qlm::tool {

namespace {

template <typename Text>
void code_change(std::vector<WatchEvent>& events, int port, std::string_view kind, int before,
                 int after, Text text) {
  // The codes themselves are compared, so their texts are looked up only after a change. The texts
  // are copied into the event, but kind stays a view of the caller's name.
  if (before != after)
    events.push_back({port, kind, std::string(text(before)), std::string(text(after))});
}

void bit_change(std::vector<WatchEvent>& events, int port, std::string_view kind, bool before,
                bool after) {
  if (before != after) events.push_back({port, kind, before ? 1 : 0, after ? 1 : 0});
}

}  // namespace

std::vector<WatchEvent> watch_events(const ChipDecode& before, const ChipDecode& after) {
  std::vector<WatchEvent> events;
  for (int p = 0; p < kPortCount; ++p) {
    const PortDecode& a = before.ports[p];
    const PortDecode& b = after.ports[p];
    // The array counts from 0 and events from 1, which leaves 0 for the chip: port_fault rising in
    // ports[2] gives port 3, from 0 to 1.
    const int port = p + 1;
    code_change(events, port, field_info(FieldId::detect_status).name, a.detect_status,
                b.detect_status, detect_status_text);
    code_change(events, port, field_info(FieldId::power_class).name, a.power_class, b.power_class,
                class_text);
    code_change(events, port, field_info(FieldId::fault).name, a.fault, b.fault, fault_text);
    bit_change(events, port, field_info(FieldId::port_fault).name, a.port_fault, b.port_fault);
  }
  bit_change(events, 0, field_info(FieldId::tsd_fault).name, before.tsd_fault, after.tsd_fault);
  bit_change(events, 0, field_info(FieldId::ac_high).name, before.ac_high, after.ac_high);
  bit_change(events, 0, field_info(FieldId::ac_low).name, before.ac_low, after.ac_low);
  return events;
}

}  // namespace qlm::tool
