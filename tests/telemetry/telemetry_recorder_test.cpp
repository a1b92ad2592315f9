// What the telemetry window is fed: the samples of each cycle, the timeline
// rows of the panel's events, and the bounds of both.
#include <gtest/gtest.h>

#include "read_sequence.h"
#include "telemetry_fixture.h"
#include "telemetry_recorder.h"

namespace qlm::test {
namespace {

using namespace std::chrono_literals;
using C = ControlId;
using Clock = std::chrono::system_clock;

// A fixed whole second, so the times the tests build from it by adding whole seconds can be
// compared exactly.
const Clock::time_point kT0 = Clock::time_point(std::chrono::milliseconds(1'800'000'000'000));

// Listens only after Form_Load has run, so nothing from loading lands in the history or timeline.
// The recorder is destroyed before the form, which belongs to the base class, so TearDown has to
// detach it first.
class RecorderTest : public LoadedPanelTest {
 protected:
  void SetUp() override {
    LoadedPanelTest::SetUp();
    form.add_listener(recorder);
  }
  void TearDown() override {
    form.remove_listener(recorder);
    LoadedPanelTest::TearDown();
  }
  // A row with port 0 belongs to no single port and gets no prefix; port 3's rows start with "3:
  // ".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < recorder.timeline().size(); ++i) {
      const TimelineRow& row = recorder.timeline()[i];
      out.push_back((row.port ? std::to_string(row.port) + ": " : std::string()) + row.text);
    }
    return out;
  }

  Clock::time_point now = kT0;
  // Asks for the time through `now` at every call, so event rows carry exactly the time the test
  // holds.
  TelemetryRecorder recorder{form.controls(), [this] { return now; }};
};

TEST_F(RecorderTest, ASampleHoldsTheChipsValuesAndThePanelsRows) {
  // Low byte first: 0x416C is 16748, and 16748 / 350.637 gives about 47.764 V on port 2 (index 1).
  fake.registers[register_byte(kRegVoltageLow, 1)] = 0x6C;  // raw 16748
  fake.registers[register_byte(kRegVoltageLow + 1, 1)] = 0x41;
  fake.registers[register_byte(kRegCurrentLow, 3)] = 100;
  fake.registers[register_byte(kRegTemperatureLow, 0)] = 0x58;  // raw 6744: 30.79 degrees
  fake.registers[register_byte(kRegTemperatureLow + 1, 0)] = 0x1A;
  // Picking a mode also reads the chip once, which is the one sample expected below.
  pick_mode(kModeAuto);  // the panel shows 0 for the temperature; the chart does not
  ASSERT_EQ(recorder.history().size(), 1u);
  const CycleSample& s = recorder.history().back();
  EXPECT_TRUE(s.measured);
  EXPECT_FLOAT_EQ(recorder.value(0, ChartQuantity::kVoltsRunning, 1), 16748 / 350.637f);
  EXPECT_FLOAT_EQ(recorder.value(0, ChartQuantity::kMilliampsRunning, 3), 100 / 36.4078f);
  EXPECT_FLOAT_EQ(recorder.value(0, ChartQuantity::kDegreesC, 0), 6744 / 219.0f);
  EXPECT_EQ(form.controls().text(C::degrees_c, 0), "0");
  std::string lines;
  recorder.append_log_lines(lines, 0);
  EXPECT_EQ(lines_of(lines).size(), 4u);
  EXPECT_EQ(fields_of(lines_of(lines)[0]).at(20), "0") << "the row says what the panel showed";
}

TEST_F(RecorderTest, PanelEventsBecomeTimelineRows) {
  pick_mode(kModePowerManagement);
  form.user_set_checked(C::port_enable, 0, true);  // the "Port Disable" box
  form.write_to_register_11_Click(0);
  // The status is set for this write alone; a failed write still becomes a row, with the status in
  // its text.
  fake.transfer_status = 9;
  form.write_to_register_01_Click();
  fake.transfer_status = 0;
  // Makes the next misc call raise, so the read ends in an adapter error and not in a row about
  // failed reads.
  fake.raise_at_misc = fake.misc_calls + 1;
  fake.raise_text = "the bridge went away";
  read();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Mode: Power Management",
                                               "1: Write to register 0011: 0x10",
                                               "Write to register 0001: 0x00, failed with status 9",
                                               "Adapter error: the bridge went away"}));
  EXPECT_EQ(recorder.timeline()[1].time, now);
  // The writes are the chip's own events, marked on the charts; the mode
  // pick and the adapter's error are the program's.
  std::vector<bool> marked;
  for (std::size_t i = 0; i < recorder.timeline().size(); ++i) marked.push_back(recorder.timeline()[i].marked);
  EXPECT_EQ(marked, (std::vector<bool>{false, true, true, false}));
  recorder.note("Logging to x.csv");
  EXPECT_FALSE(recorder.timeline()[4].marked);
}

TEST_F(RecorderTest, ChangesBetweenCyclesAreRowsAtTheReadingsTime) {
  pick_mode(kModeAuto);
  // Changed after the mode pick's cycle, which serves as the state to compare with. Index 2 is
  // port 3.
  fake.registers[register_byte(kRegDetectStatus, 2)] = 2;
  fake.registers[register_byte(kRegGlobalControl, 0)] = 0x08;  // AC low
  read();
  read();  // nothing new
  EXPECT_EQ(texts(), (std::vector<std::string>{"Mode: Auto", "3: Detection status: Disable \u2192 Power On",
                                               "AC low: 0 \u2192 1"}));
  // Cycle 0 came from the mode pick, so cycle 1 is the read that found the changes.
  EXPECT_EQ(recorder.timeline()[1].time, recorder.history()[1].time);
  EXPECT_TRUE(recorder.timeline()[1].marked) << "a change the chip made, marked on the charts";
  EXPECT_TRUE(recorder.timeline()[2].marked);
}

TEST_F(RecorderTest, FailedReadsAreOneRowPerRunAndPlotNothing) {
  pick_mode(kModeAuto);
  // Three failed cycles in a row must give one row; the next one comes only when reads are
  // answered again.
  fake.transfer_status = 5;
  read();
  read();
  read();
  fake.transfer_status = 0;
  fake.registers[register_byte(kRegDetectStatus, 0)] = 2;
  read();
  EXPECT_EQ(texts(), (std::vector<std::string>{
                         "Mode: Auto", "No answer at I2C address 1 (51 of 51 reads failed)",
                         "Every read answered again", "1: Detection status: Disable \u2192 Power On"}));
  // One cycle from the mode pick, three failed and one answered: failed cycles are held too, but
  // as not measured.
  ASSERT_EQ(recorder.history().size(), 5u);
  EXPECT_FALSE(recorder.history()[2].measured);
  EXPECT_TRUE(recorder.history()[4].measured);
}

// Readings made directly, a second apart, for the bounds.
Reading reading_at(Clock::time_point time) {
  FakeAdapter fake;
  Reading r = read_chip(fake, 2);
  r.time = time;
  return r;
}

TEST_F(RecorderTest, HoldsTwentyFourHoursOfCyclesAtMost) {
  // One reading is passed straight to the recorder again and again with only its time changed,
  // which spares over 86,000 simulated reads.
  const Reading base = reading_at(kT0);
  Reading r = base;
  const std::size_t extra = 25;
  for (std::size_t i = 0; i < kHistoryCapacity + extra; ++i) {
    r.time = kT0 + std::chrono::seconds(i);
    recorder.read_cycle_completed(r);
  }
  const auto& history = recorder.history();
  EXPECT_EQ(history.size(), kHistoryCapacity);
  // With 25 cycles too many, the oldest 25 leave: the first one held is second 25, the last is
  // second 86,424.
  EXPECT_EQ(history[0].time, kT0 + std::chrono::seconds(extra));
  EXPECT_EQ(history.back().time, kT0 + std::chrono::seconds(kHistoryCapacity + extra - 1));
  EXPECT_EQ(kHistoryCapacity, 24u * 3600u);
}

TEST_F(RecorderTest, HoldsTenThousandRowsAtMostAndCountsTheRest) {
  for (int i = 0; i < 10'007; ++i) recorder.note("row " + std::to_string(i));
  const EventTimeline& t = recorder.timeline();
  EXPECT_EQ(t.size(), 10'000u);
  // Rows 0 to 10006 are 10,007 in all, so rows 0 to 6 are dropped and row 7 moves to index 0.
  EXPECT_EQ(t.dropped(), 7u);
  EXPECT_EQ(t[0].text, "row 7");
  EXPECT_EQ(t[t.size() - 1].text, "row 10006");
}

TEST_F(RecorderTest, ClearForgetsEverythingAndTellsTheObserver) {
  std::vector<TelemetryRecorder::Change> changes;
  recorder.set_observer([&](TelemetryRecorder::Change c) { changes.push_back(c); });
  pick_mode(kModeAuto);
  recorder.clear();
  // Would give a detection row if clear() had kept the previous cycle for comparison.
  fake.registers[register_byte(kRegDetectStatus, 0)] = 2;
  read();  // compares with nothing: no row
  EXPECT_EQ(recorder.history().size(), 1u);
  EXPECT_EQ(recorder.timeline().size(), 0u);
  using K = TelemetryRecorder::Change;
  // The mode's row comes before its cycle, and no kTimeline follows kCleared, so the last read
  // added a sample but no row.
  EXPECT_EQ(changes, (std::vector<K>{K::kTimeline, K::kCycle, K::kCleared, K::kCycle}));
}

}  // namespace
}  // namespace qlm::test
