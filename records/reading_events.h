#pragma once
// What changed between two consecutive readings of the chip: a port's
// detection status, class, fault code or fault bit, and the chip's global
// TSD, AC high and AC low bits. The panel's event timeline and the
// command-line tool's `watch --json` report the same events.
//
// Values are the chip's own (decode(), no display rule of the panel); code
// texts as the chip table gives them, trailing blanks included, bits as "0"
// and "1". A reading whose transfers failed holds stale bytes: callers
// compare only readings that were read whole (Reading::failed_count() == 0).
#include <string>
#include <string_view>
#include <vector>

#include "reading.h"

namespace qlm {

struct ReadingEvent {
  int port = 0;           // 1 to 4; 0 for a bit of the whole chip
  std::string_view kind;  // the field's name in the chip table: "detect_status",
                          // "class", "fault", "port_fault", "tsd_fault", "ac_high", "ac_low"
  std::string from;       // e.g. "Power On", "Class 2", "Overload", "0"
  std::string to;
  bool operator==(const ReadingEvent&) const = default;
};

// Ports 1 to 4 in turn (detection status, class, fault, fault bit), then the
// global bits; nothing when nothing changed.
std::vector<ReadingEvent> reading_events(const ChipDecode& before, const ChipDecode& after);
std::vector<ReadingEvent> reading_events(const Reading& before, const Reading& after);

// "Detection status", "Class", "Fault", "Port fault", "TSD fault", "AC high",
// "AC low": the kind as a person reads it.
std::string_view reading_event_title(std::string_view kind);

}  // namespace qlm
