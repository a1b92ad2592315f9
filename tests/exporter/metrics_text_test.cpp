/*
 * Checks the Prometheus text that metrics_text writes for module snapshots, using hand-made
 * register bytes in place of a chip. A byte map becomes a Reading, the Reading goes into a
 * ModuleSnapshot, and the text rendered from a span of snapshots is either compared literally or
 * parsed into series looked up by their full name and labels. The cases cover modules that are up,
 * down or never read, failed register reads, state and fault series, grouping of families and
 * label escaping. The last suite tests the number formatter by itself. Each test builds its own
 * snapshots, so the tests share no mutable state and can run in any order.
 */
#include "metrics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "exposition.h"
#include "read_sequence.h"

namespace qlm {
namespace {

using test::family_lines;
using test::parse_exposition;

// The odd 123 ms make the timestamp test notice a loss of the fraction: the sample has to read
// 1700000000.123, not 1700000000.
constexpr auto kReadingTime =
    std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));

// A reading whose register bytes are `bytes` (register byte -> value), 0 elsewhere.
Reading reading_with(const std::map<int, int>& bytes, int address = 1) {
  Reading r;
  // Stored doubled, so module address 4 gives 8 and bit 0 stays clear.
  r.bus_address = static_cast<int16_t>(address * 2);
  r.time = kReadingTime;
  // Slot i of the reading holds the register of step i, so the fake reading has the same order as
  // the read sequence. A key in `bytes` that no step reads is silently ignored.
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i) {
    const int16_t reg = steps[i].register_byte;
    const auto it = bytes.find(reg);
    // Registers missing from the map count as answered with the value 0, which differs from a
    // failed read: they still yield samples, such as 0 W for an idle port.
    r.reads[i] = {reg, static_cast<int16_t>(it == bytes.end() ? 0 : it->second), 0};
  }
  return r;
}

// The three counters get different values, so a test that looks them up would notice two of them
// being swapped. The reading's own address is not set here; callers with an address other than 1
// pass it to reading_with as well.
ModuleSnapshot up_module(const std::string& bus, int address, const Reading& reading) {
  ModuleSnapshot m;
  m.bus = bus;
  m.address = address;
  m.up = true;
  m.reading = reading;
  m.read_cycles = 12;
  m.read_failures = 2;
  m.register_read_failures = 3;
  return m;
}

// Port 1: powered class-2 device, 16830 counts of voltage (active), 5461 of
// current, 6570 of temperature; port 3 faulted (overload) with its fault bit;
// the chip's thermal-shutdown bit set.
std::map<int, int> sample_bytes() {
  // The second argument of register_byte counts ports from 0, so index 2 is the port labelled "3".
  // Measurements are split into a low and a high byte, with the active flag in the top bit of the
  // high one: 16830 is 0x41BE, stored as 0xBE and 0x80 | 0x41 = 0xC1. The current, 5461 = 0x1555,
  // is stored as 0x55 and 0x15 with the flag left clear, so both flag states occur.
  return {
      {register_byte(kRegFaults), 0x40 | 0x06},  // port 3's fault bit, revision 1, id 2
      {register_byte(kRegGlobalControl), 0x20},  // tsd
      {register_byte(kRegPortStatus, 0), 2 << 3},
      {register_byte(kRegDetectStatus, 0), 2},  // "Power On"
      {register_byte(kRegVoltageLow, 0), 16830 & 0xFF},
      {register_byte(kRegVoltageLow + 1, 0), 0x80 | (16830 >> 8)},
      {register_byte(kRegCurrentLow, 0), 5461 & 0xFF},
      {register_byte(kRegCurrentLow + 1, 0), 5461 >> 8},
      {register_byte(kRegTemperatureLow, 0), 6570 & 0xFF},
      {register_byte(kRegTemperatureLow + 1, 0), 0x80 | (6570 >> 8)},
      {register_byte(kRegResistanceLow, 2), 1500 & 0xFF},
      {register_byte(kRegResistanceLow + 1, 2), 1500 >> 8},
      {register_byte(kRegPortStatus, 2), 3},    // "Overload"
      {register_byte(kRegDetectStatus, 2), 3},  // "Fault"
  };
}

// The snapshot has no reading and keeps `up` at its default. Families without samples must still
// print their HELP and TYPE lines.
TEST(MetricsText, ModuleThatNeverAnsweredShowsOnlyItsStateAndCounters) {
  ModuleSnapshot down;
  down.bus = "/dev/i2c-3";
  down.address = 5;
  down.read_cycles = 4;
  down.read_failures = 4;
  // A quarter is exact in binary, so its text is plainly 0.25. The duration is expected even
  // though no read cycle succeeded.
  down.sweep_seconds = 0.25;
  const std::string text = metrics_text(std::span(&down, 1));
  // A family per derived quantity, from its row (its samples are below).
  std::string derived_families;
  // Built from the table, so a new row needs no edit here. The position is still fixed: these
  // families come after the port fault bit and before the module's power.
  for (const DerivedQuantity& q : kDerivedQuantities)
    derived_families += "# HELP " + std::string(q.metric) + " " + std::string(q.help) + "\n# TYPE " +
                        std::string(q.metric) + " gauge\n";
  // Comparing the whole text pins the order of the families, the help wording and every line
  // break, so any change to a family outside the derived table has to be made here too.
  EXPECT_EQ(text,
            std::string("# HELP qlm6610_up Whether the module answered its last read cycle (1) or not (0).\n"
            "# TYPE qlm6610_up gauge\n"
            "qlm6610_up{bus=\"/dev/i2c-3\",address=\"5\"} 0\n"
            "# HELP qlm6610_read_cycles_total Read cycles run on the module, answered or not.\n"
            "# TYPE qlm6610_read_cycles_total counter\n"
            "qlm6610_read_cycles_total{bus=\"/dev/i2c-3\",address=\"5\"} 4\n"
            "# HELP qlm6610_read_failures_total Read cycles that gave no reading: no adapter, an "
            "adapter error, or no read answered.\n"
            "# TYPE qlm6610_read_failures_total counter\n"
            "qlm6610_read_failures_total{bus=\"/dev/i2c-3\",address=\"5\"} 4\n"
            "# HELP qlm6610_register_read_failures_total Single register reads that the adapter "
            "reported as failed.\n"
            "# TYPE qlm6610_register_read_failures_total counter\n"
            "qlm6610_register_read_failures_total{bus=\"/dev/i2c-3\",address=\"5\"} 0\n"
            "# HELP qlm6610_last_reading_timestamp_seconds When the module's last reading "
            "completed, in seconds since the Unix epoch.\n"
            "# TYPE qlm6610_last_reading_timestamp_seconds gauge\n"
            "# HELP qlm6610_read_duration_seconds How long the last sweep of the module's bus "
            "took (the read cycles of every module on it), in seconds; above the read interval, "
            "the bus cannot keep it.\n"
            "# TYPE qlm6610_read_duration_seconds gauge\n"
            "qlm6610_read_duration_seconds{bus=\"/dev/i2c-3\",address=\"5\"} 0.25\n"
            "# HELP qlm6610_chip_info The chip's identity and revision codes (always 1).\n"
            "# TYPE qlm6610_chip_info gauge\n"
            "# HELP qlm6610_global_fault The chip's global fault bits (1: set): thermal "
            "shutdown, AC disconnect high and low.\n"
            "# TYPE qlm6610_global_fault gauge\n"
            "# HELP qlm6610_port_voltage_volts Port voltage while the port is powered, in volts.\n"
            "# TYPE qlm6610_port_voltage_volts gauge\n"
            "# HELP qlm6610_port_legacy_voltage_volts Port voltage on the scale of legacy "
            "detection, in volts.\n"
            "# TYPE qlm6610_port_legacy_voltage_volts gauge\n"
            "# HELP qlm6610_port_current_amps Port current while the port is powered, in "
            "amperes.\n"
            "# TYPE qlm6610_port_current_amps gauge\n"
            "# HELP qlm6610_port_classification_current_amps Port current on the scale of "
            "classification, in amperes.\n"
            "# TYPE qlm6610_port_classification_current_amps gauge\n"
            "# HELP qlm6610_port_detection_current_amps Detection current through the device's "
            "signature resistance, in amperes.\n"
            "# TYPE qlm6610_port_detection_current_amps gauge\n"
            "# HELP qlm6610_port_temperature_celsius Port temperature, in degrees Celsius.\n"
            "# TYPE qlm6610_port_temperature_celsius gauge\n"
            "# HELP qlm6610_port_fault_bit The port's bit in the chip's fault register (1: "
            "fault).\n"
            "# TYPE qlm6610_port_fault_bit gauge\n") +
                derived_families +
            "# HELP qlm6610_module_power_watts The module's power, the sum of its four ports' "
            "power, in watts.\n"
            "# TYPE qlm6610_module_power_watts gauge\n"
            "# HELP qlm6610_port_measurement_active The active flag the chip reports with each "
            "of the port's measurements.\n"
            "# TYPE qlm6610_port_measurement_active gauge\n"
            "# HELP qlm6610_port_power_class The port's power class as the chip reports it (1: "
            "current).\n"
            "# TYPE qlm6610_port_power_class gauge\n"
            "# HELP qlm6610_port_detection_status The port's detection status (1: current).\n"
            "# TYPE qlm6610_port_detection_status gauge\n"
            "# HELP qlm6610_port_fault The port's fault cause (1: current).\n"
            "# TYPE qlm6610_port_fault gauge\n");
}

// Counts are turned into volts, amperes and degrees: 16830 / 350.637 is about 48.0 V and 6570 /
// 219 is 30 degrees. Looking up a series that is absent gives an empty optional, which equals no
// number, so a missing sample fails as well.
TEST(MetricsText, ModuleUpGivesMeasurementsInBaseUnits) {
  const ModuleSnapshot m = up_module("sim", 1, reading_with(sample_bytes()));
  const std::string text = metrics_text(std::span(&m, 1));
  const auto e = parse_exposition(text);
  const std::string port1 = "{bus=\"sim\",address=\"1\",port=\"1\"}";
  const std::string port3 = "{bus=\"sim\",address=\"1\",port=\"3\"}";
  EXPECT_EQ(e.value("qlm6610_up{bus=\"sim\",address=\"1\"}"), 1);
  EXPECT_EQ(e.value("qlm6610_read_cycles_total{bus=\"sim\",address=\"1\"}"), 12);
  EXPECT_EQ(e.value("qlm6610_read_failures_total{bus=\"sim\",address=\"1\"}"), 2);
  EXPECT_EQ(e.value("qlm6610_register_read_failures_total{bus=\"sim\",address=\"1\"}"), 3);
  // The texts are exact: the shortest form that reads back as the same double.
  EXPECT_EQ(e.value("qlm6610_port_voltage_volts" + port1), 16830 / 350.637);
  EXPECT_EQ(e.value("qlm6610_port_legacy_voltage_volts" + port1), 16830 / 1402.696);
  // Exact equality depends on the order of the divisions, since rounding differs otherwise: first
  // counts to milliamperes (about 150), then to amperes (about 0.15).
  EXPECT_EQ(e.value("qlm6610_port_current_amps" + port1), 5461 / 36.4078 / 1000);
  EXPECT_EQ(e.value("qlm6610_port_classification_current_amps" + port1), 5461 / 424.786 / 1000);
  EXPECT_EQ(e.value("qlm6610_port_temperature_celsius" + port1), 6570 / 219.0);
  // This scale gives microamperes, hence the 1e6: 1500 counts are about 247 uA, or 0.000247 A.
  EXPECT_EQ(e.value("qlm6610_port_detection_current_amps" + port3), 1500 / 6.068 / 1e6);
  EXPECT_EQ(e.value("qlm6610_port_fault_bit" + port1), 0);
  // The faults byte is 0x46; its bit 6 belongs to port 3, while port 1's bit is clear.
  EXPECT_EQ(e.value("qlm6610_port_fault_bit" + port3), 1);
  // Port 1 alone draws: 48.0 V x 150 mA.
  const double port1_watts = (16830 / 350.637) * (5461 / 36.4078) / 1000;
  // A rough check against a figure worked out by hand, so a wrong scale cannot hide behind the
  // same formula used on both sides. value_or(0) turns a missing series into a plain failure
  // instead of a bad optional access.
  EXPECT_NEAR(e.value("qlm6610_port_power_watts" + port1).value_or(0), 7.2, 0.01);
  EXPECT_EQ(e.value("qlm6610_port_power_watts" + port1), port1_watts);
  // Port 3 has zero voltage and current bytes that were read successfully, so its power is a real
  // 0 and not left out.
  EXPECT_EQ(e.value("qlm6610_port_power_watts" + port3), 0);
  // The other three ports add exactly 0, so the sum equals port 1's power to the last bit.
  EXPECT_EQ(e.value("qlm6610_module_power_watts{bus=\"sim\",address=\"1\"}"), port1_watts);
  // Compared as text because a parsed double would not show whether the time was written in plain
  // decimals or with an exponent.
  EXPECT_EQ(family_lines(text, "qlm6610_last_reading_timestamp_seconds"),
            "# HELP qlm6610_last_reading_timestamp_seconds When the module's last reading "
            "completed, in seconds since the Unix epoch.\n"
            "# TYPE qlm6610_last_reading_timestamp_seconds gauge\n"
            "qlm6610_last_reading_timestamp_seconds{bus=\"sim\",address=\"1\"} 1700000000.123\n");
  EXPECT_EQ(e.value("qlm6610_chip_info{bus=\"sim\",address=\"1\",chip_id=\"2\",revision=\"1\"}"),
            1);
  EXPECT_EQ(e.value("qlm6610_global_fault{bus=\"sim\",address=\"1\",name=\"tsd\"}"), 1);
  EXPECT_EQ(e.value("qlm6610_global_fault{bus=\"sim\",address=\"1\",name=\"ac_high\"}"), 0);
  EXPECT_EQ(e.value("qlm6610_global_fault{bus=\"sim\",address=\"1\",name=\"ac_low\"}"), 0);
  // The flag comes from the top bit of the high byte: 0xC1 for voltage gives 1, and 0x15 for
  // current gives 0.
  EXPECT_EQ(e.value("qlm6610_port_measurement_active{bus=\"sim\",address=\"1\",port=\"1\","
                    "measurement=\"voltage\"}"),
            1);
  EXPECT_EQ(e.value("qlm6610_port_measurement_active{bus=\"sim\",address=\"1\",port=\"1\","
                    "measurement=\"current\"}"),
            0);
}

// A read of a port's voltage or current that failed leaves that port's power
// out, and the module's sum with it; the other ports keep theirs.
TEST(MetricsText, PowerIsLeftOutWhereAReadOfItsInputsFailed) {
  Reading r = reading_with(sample_bytes());
  // Index 1 is port 2. Only the status of the current's high byte changes; its value stays 0, so
  // the power can disappear only because of the status.
  for (RegisterRead& read : r.reads)
    if (read.register_byte == register_byte(kRegCurrentLow + 1, 1)) read.status = 5;
  const ModuleSnapshot m = up_module("sim", 1, r);
  const std::string text = metrics_text(std::span(&m, 1));
  const auto e = parse_exposition(text);
  EXPECT_TRUE(e.value("qlm6610_port_power_watts{bus=\"sim\",address=\"1\",port=\"1\"}").has_value());
  // The series must be absent, not 0, because a 0 would look like a port that draws nothing.
  EXPECT_FALSE(e.value("qlm6610_port_power_watts{bus=\"sim\",address=\"1\",port=\"2\"}").has_value());
  // HELP and TYPE remain without a sample. A sum over the three readable ports would pass for the
  // module's power while being too low.
  EXPECT_EQ(family_lines(text, "qlm6610_module_power_watts"),
            "# HELP qlm6610_module_power_watts The module's power, the sum of its four ports' "
            "power, in watts.\n"
            "# TYPE qlm6610_module_power_watts gauge\n");
}

// Each code field: every state of its table once per port, the current one 1.
struct StateCase {
  const char* metric;
  const char* label;
  int port;  // 1-based
  const char* current;
  // GoogleTest finds this through argument-dependent lookup and uses it to describe the parameter
  // in its output; otherwise it would fall back to a dump of the object's bytes.
  friend void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.metric << " port " << c.port << ": " << c.current;
  }
};

class StateSets : public ::testing::TestWithParam<StateCase> {};

// Counts one port's series in a family, and separately how many of them are 1.
TEST_P(StateSets, OneSeriesPerStateAndOnlyTheCurrentOneIsOne) {
  const StateCase& c = GetParam();
  const ModuleSnapshot m = up_module("sim", 1, reading_with(sample_bytes()));
  const auto e = parse_exposition(metrics_text(std::span(&m, 1)));
  // Ends just after the opening quote of the state label, so appending a state name and the
  // closing quote and brace gives the complete series key.
  const std::string prefix = std::string(c.metric) + "{bus=\"sim\",address=\"1\",port=\"" +
                             std::to_string(c.port) + "\"," + c.label + "=\"";
  int states = 0, ones = 0;
  for (const std::string& s : e.series_of(c.metric)) {
    // The family also holds the series of the other three ports, which must not be counted.
    if (s.rfind(prefix, 0) != 0) continue;
    ++states;
    // The dereference relies on `s` having been listed by the same parsed exposition.
    if (*e.value(s) == 1) {
      ++ones;
      EXPECT_EQ(s, prefix + c.current + "\"}");
    }
  }
  EXPECT_EQ(states, 8);
  // Needed besides the check inside the loop, which never runs if no series is 1.
  EXPECT_EQ(ones, 1);
}

// Port 1's status byte is 2 << 3 = 16, giving class 2 with fault code 0, and port 3's is 3, giving
// class 0 with an overload. Ports 2 and 4 have no bytes set, so they cover code 0: "Class 0" and
// "Disable".
INSTANTIATE_TEST_SUITE_P(
    Codes, StateSets,
    ::testing::Values(StateCase{"qlm6610_port_power_class", "class", 1, "Class 2"},
                      StateCase{"qlm6610_port_power_class", "class", 2, "Class 0"},
                      StateCase{"qlm6610_port_detection_status", "status", 1, "Power On"},
                      StateCase{"qlm6610_port_detection_status", "status", 3, "Fault"},
                      StateCase{"qlm6610_port_detection_status", "status", 4, "Disable"},
                      StateCase{"qlm6610_port_fault", "fault", 1, "None"},
                      StateCase{"qlm6610_port_fault", "fault", 3, "Overload"}));

// Each global fault series follows its own bit of the global control
// register, and only that bit.
struct GlobalFaultCase {
  const char* name;
  int bit;  // of kRegGlobalControl
  friend void PrintTo(const GlobalFaultCase& c, std::ostream* os) { *os << c.name; }
};

class GlobalFaults : public ::testing::TestWithParam<GlobalFaultCase> {};

TEST_P(GlobalFaults, EachSeriesFollowsItsOwnBit) {
  // Sets a single bit and leaves all other registers 0; for tsd that is 1 << 5 = 0x20.
  const ModuleSnapshot m = up_module("sim", 1, reading_with({{register_byte(kRegGlobalControl), 1 << GetParam().bit}}));
  const auto e = parse_exposition(metrics_text(std::span(&m, 1)));
  // All three series are checked in each case, so a bit that leaks into a neighbouring series
  // fails too.
  for (const char* name : {"tsd", "ac_high", "ac_low"})
    EXPECT_EQ(e.value("qlm6610_global_fault{bus=\"sim\",address=\"1\",name=\"" + std::string(name) + "\"}"),
              name == std::string(GetParam().name) ? 1 : 0)
        << name;
}

// The generator names each case after its label value; those names hold only letters and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Bits, GlobalFaults,
                         ::testing::Values(GlobalFaultCase{"tsd", 5}, GlobalFaultCase{"ac_high", 4},
                                           GlobalFaultCase{"ac_low", 3}),
                         [](const ::testing::TestParamInfo<GlobalFaultCase>& i) { return std::string(i.param.name); });

TEST(MetricsText, DownModuleAfterReadingsKeepsItsTimeButNoMeasurement) {
  ModuleSnapshot m = up_module("sim", 4, reading_with(sample_bytes(), 4));
  // The old reading stays in the snapshot, so the renderer has to go by `up` and not by whether a
  // reading exists.
  m.up = false;
  const std::string text = metrics_text(std::span(&m, 1));
  const auto e = parse_exposition(text);
  EXPECT_EQ(e.value("qlm6610_up{bus=\"sim\",address=\"4\"}"), 0);
  EXPECT_EQ(e.value("qlm6610_last_reading_timestamp_seconds{bus=\"sim\",address=\"4\"}"),
            1700000000.123);
  // Stale values must vanish instead of being repeated as if current. The four names stand for a
  // measurement, a state set, the global bits and the identity.
  for (const char* name : {"qlm6610_port_voltage_volts", "qlm6610_port_power_class",
                           "qlm6610_global_fault", "qlm6610_chip_info"})
    EXPECT_TRUE(e.series_of(name).empty()) << name;
}

TEST(MetricsText, FamiliesStayTogetherAcrossModules) {
  ModuleSnapshot never;
  never.bus = "7";
  never.address = 9;
  // The module without a reading sits between two that are up, so output written module by module
  // would split the families and be caught below.
  const std::vector<ModuleSnapshot> modules{up_module("sim", 1, reading_with(sample_bytes(), 1)),
                                            never,
                                            up_module("sim", 2, reading_with(sample_bytes(), 2))};
  const std::string text = metrics_text(modules);
  // Every sample follows its own family's HELP and TYPE, and no family or
  // series comes twice.
  std::set<std::string> families, series;
  std::string current;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("# HELP ", 0) == 0) {
      // The name starts after the 7 characters of "# HELP " and runs to the next space.
      current = line.substr(7, line.find(' ', 7) - 7);
      // insert reports false for a name already seen, which means the family was opened twice.
      EXPECT_TRUE(families.insert(current).second) << current;
      continue;
    }
    if (line.rfind("# TYPE ", 0) == 0) {
      EXPECT_EQ(line.substr(7, line.find(' ', 7) - 7), current);
      continue;
    }
    EXPECT_EQ(line.substr(0, line.find('{')), current) << line;
    // The key is cut at the last space, not the first, because label values such as "Power On"
    // contain spaces themselves.
    EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << line;
  }
  const auto e = parse_exposition(text);
  EXPECT_EQ(e.series_of("qlm6610_up").size(), 3u);
  // Two modules that are up times four ports; the one never read adds nothing.
  EXPECT_EQ(e.series_of("qlm6610_port_voltage_volts").size(), 8u);
  // Two modules, four ports and eight states each make 64 series.
  EXPECT_EQ(e.series_of("qlm6610_port_power_class").size(), 2u * 4 * 8);
}

TEST(MetricsText, LabelValuesAreEscaped) {
  ModuleSnapshot m;
  // Holds the three characters the text format requires to be escaped in a label value: a double
  // quote, a backslash and a line break. Unescaped, the line break would split the sample in two.
  m.bus = "odd \"bus\" \\ name\nsecond line";
  m.address = 3;
  const auto e = parse_exposition(metrics_text(std::span(&m, 1)));
  // The lookup key contains the escaped form, so this checks the written text and not a decoded
  // label. The value is 0 because the module is not up.
  EXPECT_EQ(e.value("qlm6610_up{bus=\"odd \\\"bus\\\" \\\\ name\\nsecond line\",address=\"3\"}"),
            0);
}

struct ValueCase {
  double value;
  const char* text;
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.text; }
};

class SampleValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SampleValues, ShortestTextThatReadsBack) {
  std::string out;
  append_sample_value(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}

// 0.1 rules out printing a fixed 17 digits, which would give 0.10000000000000001, and the
// timestamp rules out an exponent. The last three are the format's own spellings, which differ
// from the "nan" and "inf" of C++ number formatting.
INSTANTIATE_TEST_SUITE_P(
    Values, SampleValues,
    ::testing::Values(ValueCase{0, "0"}, ValueCase{1, "1"}, ValueCase{48, "48"},
                      ValueCase{0.1, "0.1"}, ValueCase{-2.5, "-2.5"},
                      ValueCase{1700000000.123, "1700000000.123"},
                      ValueCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      ValueCase{std::numeric_limits<double>::infinity(), "+Inf"},
                      ValueCase{-std::numeric_limits<double>::infinity(), "-Inf"}));

}  // namespace
}  // namespace qlm
