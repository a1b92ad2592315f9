#pragma once
// A change between two readings (records/reading_events.h) as the event
// object of `watch --json`:
// {"type": "event", "time", "address", "kind", "port", "from", "to"}, with
// port null for a bit of the whole chip, and from/to numbers for a bit, the
// code table's texts for a code.
#include "reading_events.h"
#include "reading_json.h"

namespace qlm::tool {

// `reading`: the reading that shows the change.
Json event_json(const Reading& reading, const ReadingEvent& event);

}  // namespace qlm::tool
