// The measurement log: the header, one write of four rows per completed
// cycle, the panel's texts in them, and nothing for a cycle cut short.
#include <gtest/gtest.h>

#include "log_format.h"
#include "measurement_log.h"
#include "telemetry_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

class MeasurementLogTest : public LoadedPanelTest {
 protected:
  void SetUp() override {
    LoadedPanelTest::SetUp();
    form.add_listener(log);
  }
  void TearDown() override {
    form.remove_listener(log);
    LoadedPanelTest::TearDown();
  }
  // The rows of write `n` (0 is the header), split into fields.
  std::vector<std::vector<std::string>> rows_of(std::size_t n) const {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(output.writes.at(n))) rows.push_back(fields_of(line));
    return rows;
  }

  RecordingOutput output;
  MeasurementLog log{form.controls(), output};
};

TEST_F(MeasurementLogTest, StartsWithTheHeaderAlone) {
  ASSERT_EQ(output.writes.size(), 1u);
  EXPECT_EQ(output.writes[0], log_header_line());
}

TEST_F(MeasurementLogTest, EachCompletedCycleIsOneWriteOfFourRows) {
  pick_mode(kModePowerManagement);
  read();
  read();
  ASSERT_EQ(output.writes.size(), 4u);
  for (std::size_t w = 1; w < output.writes.size(); ++w) {
    const auto rows = rows_of(w);
    ASSERT_EQ(rows.size(), 4u) << "write " << w;
    for (int p = 0; p < kPortCount; ++p) {
      EXPECT_EQ(rows[p].size(), kLogColumnCount);
      EXPECT_EQ(rows[p][3], std::to_string(p + 1));
    }
  }
}

TEST_F(MeasurementLogTest, RowsSayWhatThePanelShows) {
  fake.registers[register_byte(kRegFunction, 2)] = 3;        // port 3: "Voltage " (with its blank)
  fake.registers[register_byte(kRegDetectStatus, 2)] = 2;    // Power On
  fake.registers[register_byte(kRegPortStatus, 2)] = 0x53;   // function done, class 2, Overload
  fake.registers[register_byte(kRegFaults, 0)] = 0x40;       // port 3's fault bit
  fake.registers[register_byte(kRegVoltageLow, 2)] = 0x6C;   // raw 16748: 47.764 V
  fake.registers[register_byte(kRegVoltageLow + 1, 2)] = 0x41;
  form.user_select(C::I2CAddress, 0, 4);  // entry "5"
  form.I2CAddress_Click();
  pick_mode(kModeSemiAuto);
  const auto row = rows_of(1).at(2);
  const ControlModel& c = form.controls();
  EXPECT_EQ(row[1], "5");
  EXPECT_EQ(row[2], "Semi-Auto");
  EXPECT_EQ(row[4], "Voltage ");
  EXPECT_EQ(row[5], "Power On");
  EXPECT_EQ(row[6], c.text(C::class_label, 2));
  EXPECT_EQ(row[7], "Overload");
  EXPECT_EQ(row[9], "1");
  EXPECT_EQ(row[10], "1");
  EXPECT_EQ(row[13], "16748");
  EXPECT_EQ(row[14], "47.764");
  // Outside "Power Management" the legacy voltage and the temperature show zeros.
  EXPECT_EQ(row[15], "0.000");
  EXPECT_EQ(row[19], "0");
  EXPECT_EQ(row[20], "0");
}

TEST_F(MeasurementLogTest, NoModeSelectedLeavesTheModeEmpty) {
  form.user_select(C::mode_list, 0, -1);
  form.mode_list_Click();  // switches auto read off and reads, with no mode
  ASSERT_EQ(output.writes.size(), 2u);
  for (const auto& row : rows_of(1)) EXPECT_EQ(row[2], "");
}

TEST_F(MeasurementLogTest, ACycleCutShortByAnAdapterErrorWritesNothing) {
  pick_mode(kModeAuto);
  fake.raise_at_misc = fake.misc_calls + 20;  // in the middle of the next cycle
  read();
  EXPECT_EQ(output.writes.size(), 2u);
  read();
  EXPECT_EQ(output.writes.size(), 3u);
}

TEST_F(MeasurementLogTest, ACycleWithFailedReadsIsWrittenAsShown) {
  pick_mode(kModeAuto);
  fake.transfer_status = 5;
  read();
  ASSERT_EQ(output.writes.size(), 3u);
  EXPECT_EQ(rows_of(2).size(), 4u);
}

}  // namespace
}  // namespace qlm::test
