#pragma once
// What changed between two consecutive whole readings, for `watch --json`:
// a port's detection status, class, fault code or fault bit, and the chip's
// TSD, AC high and AC low bits, the changes the panel's timeline shows.
// Codes as the chip table's texts, bits as 0 and 1.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reading.h"

namespace qlm::tool {

struct WatchEvent {
  int port = 0;           // 1 to 4; 0 for a bit of the whole chip
  std::string_view kind;  // the field's name: "detect_status", "class", "fault",
                          // "port_fault", "tsd_fault", "ac_high", "ac_low"
  std::variant<std::string, int> from, to;  // a code's text, or a bit
  bool operator==(const WatchEvent&) const = default;
};

// Ports 1 to 4 in turn (detection status, class, fault, fault bit), then the
// chip's bits; nothing when nothing changed. Both readings must be whole
// (failed_count() == 0): a failed read leaves stale bytes.
std::vector<WatchEvent> watch_events(const ChipDecode& before, const ChipDecode& after);

}  // namespace qlm::tool
