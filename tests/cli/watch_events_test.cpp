// The changes `watch --json` reports between two readings, as a table: which
// field changed, on which port, from what to what, and in which order.
#include <gtest/gtest.h>

#include <functional>

#include "watch_events.h"

namespace qlm::tool {
namespace {

// Feeds pairs of chip decodes to watch_events and compares the returned list with the expected
// one, order included. Each case starts from the same searching chip, copies it and lets its
// lambda alter only the copy, so any event must come from that alteration. Events number ports
// from 1, while the lambdas index them from 0; port 0 in an event means the chip itself.
struct EventCase {
  const char* name;
  std::function<void(ChipDecode&)> change;
  std::vector<WatchEvent> expected;
};

// Fields not set here keep their defaults, and the cases rely on that: the old values "Class 0",
// "None" and 0 come from them.
ChipDecode searching_chip() {
  ChipDecode d;
  for (int p = 0; p < kPortCount; ++p) {
    d.ports[p].port = p;
    d.ports[p].detect_status = 1;
  }
  return d;
}

class WatchEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(WatchEvents, AreTheChangesOfTheEventFields) {
  const ChipDecode before = searching_chip();
  ChipDecode after = before;
  GetParam().change(after);
  EXPECT_EQ(watch_events(before, after), GetParam().expected);
}

using V = std::variant<std::string, int>;

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchEvents,
    ::testing::Values(
        EventCase{"nothing", [](ChipDecode&) {}, {}},
        EventCase{"measurements and control bits are no events",
                  [](ChipDecode& d) {
                    // Differences in these fields must give an empty list even though the two
                    // decodes are unequal.
                    d.ports[0].voltage.raw = 900;
                    d.ports[1].port_disable = true;
                    d.ports[2].function = 11;
                    d.software_reset = true;
                    d.tsd_test = true;
                  },
                  {}},
        EventCase{"a port powers up",
                  [](ChipDecode& d) { d.ports[2].detect_status = 2; },
                  {{3, "detect_status", V("Searching"), V("Power On")}}},
        EventCase{"class, fault and fault bit, in that order",
                  [](ChipDecode& d) {
                    d.ports[3].port_fault = true;
                    d.ports[3].fault = 3;
                    d.ports[3].power_class = 6;
                  },
                  {{4, "class", V("Class 0"), V("Unused(6)")},
                   {4, "fault", V("None"), V("Overload")},
                   {4, "port_fault", V(0), V(1)}}},
        EventCase{"ports in turn, then the chip's bits",
                  [](ChipDecode& d) {
                    // The assignments run against the expected order, chip bits before ports and
                    // port 2 before port 1, so the order of the events cannot come from the order
                    // of the changes.
                    d.ac_low = true;
                    d.tsd_fault = true;
                    d.ac_high = true;
                    d.ports[1].detect_status = 5;
                    d.ports[0].fault = 1;
                  },
                  {{1, "fault", V("None"), V("UV/OV")},
                   {2, "detect_status", V("Searching"), V("Other Fault")},
                   {0, "tsd_fault", V(0), V(1)},
                   {0, "ac_high", V(0), V(1)},
                   {0, "ac_low", V(0), V(1)}}}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores here, so "a port powers up" becomes
      // "a_port_powers_up"; names must still differ after the replacement.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace qlm::tool
