// Changes between two consecutive readings: which fields count, their texts,
// their order.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_adapter.h"
#include "read_sequence.h"
#include "reading_events.h"

namespace qlm::test {
namespace {

// One comparison: change edits a copy of the settled decode, and expected lists the resulting
// events in order. An event holds the port counted from 1, or 0 for the whole chip, then the field
// name, the old text and the new text. The name is used unaltered as the GoogleTest parameter
// name, so it can't contain spaces.
struct EventCase {
  std::string name;
  std::function<void(ChipDecode&)> change;
  std::vector<ReadingEvent> expected;
  friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

// A settled module: ports 1 and 3 powered, port 2 searching, port 4 faulted.
ChipDecode settled() {
  // The cases' "before" texts come from these codes, so changing one here alters the expected
  // events: detect_status 1, 2 and 3 read as Searching, Power On and Fault, and fault 3 reads as
  // Overload.
  ChipDecode d;
  for (int p = 0; p < kPortCount; ++p) {
    d.ports[p].port = p;
    d.ports[p].fields[FieldId::detect_status] = 2;
    d.ports[p].fields[FieldId::power_class] = 2;
  }
  // Array indexes count from 0, so ports[1] is the port that events call 2.
  d.ports[1].fields[FieldId::detect_status] = 1;
  d.ports[1].fields[FieldId::power_class] = 0;
  // The power class stays at 2 from the loop; only the status, the fault code and the fault bit
  // set this port apart.
  d.ports[3].fields[FieldId::detect_status] = 3;
  d.ports[3].fields[FieldId::fault] = 3;
  d.ports[3].fields[FieldId::port_fault] = true;
  return d;
}

class ReadingEventsTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(ReadingEventsTest, ReportsWhatChanged) {
  const ChipDecode before = settled();
  // Starting from a copy means that only the fields the case edits can differ, so each event in
  // the result traces back to the case's change.
  ChipDecode after = before;
  GetParam().change(after);
  EXPECT_EQ(reading_events(before, after), GetParam().expected);
}

// The expected vectors fix the order as well as the content: ports ascending, within a port
// detect_status, class, fault, port_fault, and the chip's own events last. Whoever adds a field
// must place it in that order.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadingEventsTest,
    ::testing::Values(
        EventCase{"Nothing", [](ChipDecode&) {}, {}},
        EventCase{"DetectionStatus",
                  [](ChipDecode& d) { d.ports[0].fields[FieldId::detect_status] = 0; },
                  {{1, "detect_status", "Power On", "Disable"}}},
        EventCase{"Class",
                  [](ChipDecode& d) { d.ports[2].fields[FieldId::power_class] = 3; },
                  {{3, "class", "Class 2", "Class 3"}}},
        EventCase{"FaultAndItsBit",
                  [](ChipDecode& d) {
                    // The fault code and the fault bit are separate fields, so clearing both gives
                    // two events, not one combined event.
                    d.ports[3].fields[FieldId::fault] = 0;
                    d.ports[3].fields[FieldId::port_fault] = false;
                  },
                  {{4, "fault", "Overload", "None"}, {4, "port_fault", "1", "0"}}},
        EventCase{"GlobalBits",
                  [](ChipDecode& d) {
                    d.fields[FieldId::tsd_fault] = true;
                    d.fields[FieldId::ac_high] = true;
                    d.fields[FieldId::ac_low] = true;
                  },
                  {{0, "tsd_fault", "0", "1"}, {0, "ac_high", "0", "1"}, {0, "ac_low", "0", "1"}}},
        EventCase{"PortsInOrderThenTheChip",
                  [](ChipDecode& d) {
                    // The edits are made in a different order from the expected events, chip first
                    // and port 4 before port 2, to show that the result follows the fixed order
                    // and not the order of change.
                    d.fields[FieldId::ac_low] = true;
                    d.ports[3].fields[FieldId::detect_status] = 1;
                    d.ports[1].fields[FieldId::detect_status] = 2;
                    d.ports[1].fields[FieldId::power_class] = 2;
                  },
                  {{2, "detect_status", "Searching", "Power On"},
                   {2, "class", "Class 0", "Class 2"},
                   {4, "detect_status", "Fault", "Searching"},
                   {0, "ac_low", "0", "1"}}},
        EventCase{"UnusedCodesKeepTheirTexts",
                  [](ChipDecode& d) { d.ports[0].fields[FieldId::detect_status] = 7; },
                  {{1, "detect_status", "Power On", "Unused(7)"}}},
        // Measurements, settings and the other bits are no events.
        EventCase{"MeasurementsAndSettingsAreNotEvents",
                  [](ChipDecode& d) {
                    // These edits differ from the settled decode yet must yield an empty list, so
                    // a comparison of whole decodes would be wrong: only chosen fields count.
                    d.ports[0].volts_running = 12;
                    d.ports[0].voltage.raw = 4000;
                    d.ports[0].fields[FieldId::function] = 4;
                    d.ports[0].fields[FieldId::discovery_fail] = true;
                    d.ports[0].fields[FieldId::function_done] = true;
                    d.ports[0].fields[FieldId::port_disable] = true;
                    d.fields[FieldId::uv_ov_faults_disable] = true;
                    d.fields[FieldId::tsd_test] = true;
                  },
                  {}}),
    [](const auto& info) { return info.param.name; });

// The same comparison starting from raw register bytes, so decoding is covered too. It passes
// whole readings, where the table above passes decodes.
TEST(ReadingEvents, ComparesTheDecodedBytesOfTwoReadings) {
  FakeAdapter fake;
  fake.registers[register_byte(kRegDetectStatus, 1)] = 2;  // port 2 Power On
  // The class sits above the low three bits, which hold the fault code: 2 << 3 is 16, meaning
  // class 2 with no fault.
  fake.registers[register_byte(kRegPortStatus, 1)] = 2 << 3;
  // This reading has to be taken before the registers are overwritten below, as the fake holds
  // only their current values.
  const Reading before = read_chip(fake, 2);
  fake.registers[register_byte(kRegDetectStatus, 1)] = 3;                        // Fault
  // The value becomes 19: the fault code changes from 0 to 3 while the class bits stay at 2, which
  // is why no class event is expected.
  fake.registers[register_byte(kRegPortStatus, 1)] = (2 << 3) | 3;               // Overload
  fake.registers[register_byte(kRegFaults, 0)] = 0x20;                           // port 2's bit
  fake.registers[register_byte(kRegGlobalControl, 0)] = 0x20;                    // TSD fault
  const Reading after = read_chip(fake, 2);
  // The outer parentheses are needed because the macro would otherwise treat the commas between
  // the braces as argument separators.
  EXPECT_EQ(reading_events(before, after),
            (std::vector<ReadingEvent>{{2, "detect_status", "Power On", "Fault"},
                                       {2, "fault", "None", "Overload"},
                                       {2, "port_fault", "0", "1"},
                                       {0, "tsd_fault", "0", "1"}}));
}

}  // namespace
}  // namespace qlm::test
