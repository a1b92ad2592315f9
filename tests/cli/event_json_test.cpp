// Change events as watch --json writes them: codes as texts, bits as
// numbers, the chip's own bits without a port.
#include <gtest/gtest.h>

#include "event_json.h"

namespace qlm::tool {
namespace {

struct EventCase {
  ReadingEvent event;
  Json port, from, to;
};

TEST(EventJson, CodesAsTextsBitsAsNumbers) {
  Reading reading;
  reading.bus_address = 10;
  const EventCase cases[] = {
      {{2, "detect_status", "Searching", "Power On"}, 2, "Searching", "Power On"},
      {{4, "class", "Class 0", "Unused(6)"}, 4, "Class 0", "Unused(6)"},
      {{4, "fault", "None", "DC Disconnect"}, 4, "None", "DC Disconnect"},
      {{1, "port_fault", "0", "1"}, 1, 0, 1},
      {{0, "tsd_fault", "1", "0"}, nullptr, 1, 0},
      {{0, "ac_high", "0", "1"}, nullptr, 0, 1},
      {{0, "ac_low", "0", "1"}, nullptr, 0, 1},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(std::string(c.event.kind));
    const Json j = event_json(reading, c.event);
    EXPECT_EQ(j["type"], "event");
    EXPECT_EQ(j["address"], 5);
    EXPECT_EQ(j["kind"], std::string(c.event.kind));
    EXPECT_EQ(j["port"], c.port);
    EXPECT_EQ(j["from"], c.from);
    EXPECT_EQ(j["to"], c.to);
  }
}

}  // namespace
}  // namespace qlm::tool
