// A reading with some failed reads as JSON: what a failed read leaves is
// stale, so every value decoded from it is null, and nothing else is.
#include <gtest/gtest.h>

#include "read_sequence.h"
#include "reading_json.h"

namespace qlm::tool {
namespace {

Reading reading_with(std::initializer_list<std::pair<int, int>> bytes,
                     std::initializer_list<int> failed) {
  Reading r;
  r.bus_address = 2;
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i) {
    r.reads[i].register_byte = steps[i].register_byte;
    for (const auto& [byte, value] : bytes)
      if (byte == steps[i].register_byte) r.reads[i].value = static_cast<int16_t>(value);
    for (int byte : failed)
      if (byte == steps[i].register_byte) r.reads[i].status = 1;
  }
  return r;
}

TEST(ReadingJson, AFailedReadNullsWhatIsDecodedFromItOnly) {
  // Port 2's register 5 and the high byte of its current pair failed.
  const Reading r = reading_with({{0, 0x06}, {17, 0x0B}, {41, 0x0A}, {81, 0x10}, {89, 0x01}},
                                 {41, 89});
  const Json j = reading_json(r);
  const Json& port = j["ports"][1];
  EXPECT_EQ(port["function"], "Current");
  EXPECT_EQ(port["function_code"], 11);
  EXPECT_TRUE(port["detect_status"].is_null());
  EXPECT_TRUE(port["detect_status_code"].is_null());
  EXPECT_TRUE(port["a_to_d_active"].is_null());
  EXPECT_TRUE(port["current"]["raw"].is_null());
  EXPECT_TRUE(port["current"]["milliamps_running"].is_null());
  EXPECT_EQ(port["voltage"]["raw"], 0);
  EXPECT_EQ(port["port_fault"], 0);  // register 0 read fine
  EXPECT_EQ(j["ports"][0]["detect_status"], "Disable");
  EXPECT_EQ(j["chip"]["id"], 2);
  EXPECT_EQ(j["chip"]["revision"], 1);
  int nulls = 0;
  for (const Json& entry : j["registers"]) nulls += entry["value"].is_null() ? 1 : 0;
  EXPECT_EQ(nulls, 2);
}

TEST(ReadingJson, ConvertedValuesAreRawOverTheDivisor) {
  // Raw 32767 in every pair of port 4.
  const Reading r = reading_with({{51, 0xFF}, {59, 0xFF}, {67, 0xFF}, {75, 0x7F}, {83, 0xFF},
                                  {91, 0xFF}, {99, 0xFF}, {107, 0x7F}},
                                 {});
  const Json j = reading_json(r);
  const Json& port = j["ports"][3];
  EXPECT_EQ(port["resistance"]["raw"], 32767);
  EXPECT_EQ(port["resistance"]["active"], 1);
  EXPECT_EQ(port["voltage"]["active"], 0);
  EXPECT_DOUBLE_EQ(port["voltage"]["volts_running"].get<double>(), 32767 / 350.637);
  EXPECT_DOUBLE_EQ(port["current"]["milliamps_classification"].get<double>(), 32767 / 424.786);
  EXPECT_DOUBLE_EQ(port["temperature"]["degrees_c"].get<double>(), 32767 / 219.0);
}

TEST(ReadingJson, IsOneLine) {
  const std::string line = json_line(reading_json(reading_with({}, {})));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

}  // namespace
}  // namespace qlm::tool
