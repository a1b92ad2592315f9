#include "event_json.h"

#include "log_format.h"

namespace qlm::tool {

namespace {

// A one-bit field of the chip table: its values go out as numbers.
bool is_bit(std::string_view kind) {
  for (const FieldInfo& f : all_fields())
    if (f.name == kind) return f.width == 1;
  return false;
}

}  // namespace

Json event_json(const Reading& reading, const ReadingEvent& event) {
  const bool bit = is_bit(event.kind);
  auto value = [bit](const std::string& text) { return bit ? Json(text == "1" ? 1 : 0) : Json(text); };
  return {{"type", "event"},
          {"time", iso8601_utc_ms(reading.time)},
          {"address", reading.address()},
          {"kind", event.kind},
          {"port", event.port == 0 ? Json(nullptr) : Json(event.port)},
          {"from", value(event.from)},
          {"to", value(event.to)}};
}

}  // namespace qlm::tool
