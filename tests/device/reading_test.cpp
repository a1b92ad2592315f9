// The reading as a value: the read sequence's bytes, its failed reads, and
// the decode into physical quantities with no display rule.
#include <gtest/gtest.h>

#include "adapter_error.h"
#include "fake_adapter.h"
#include "read_sequence.h"
#include "reading.h"

namespace qlm::test {
namespace {

class ReadingTest : public ::testing::Test {
 protected:
  void set_pair(Measurement m, int port, int raw, int active = 0) {
    fake.registers[register_byte(low_register(m), port)] = static_cast<int16_t>(raw & 0xFF);
    fake.registers[register_byte(low_register(m) + 1, port)] =
        static_cast<int16_t>(((raw >> 8) & 0x7F) | (active << 7));
  }
  FakeAdapter fake;
};

TEST_F(ReadingTest, HoldsTheFiftyOneReadsInOrderWithTheirBytesAndStatuses) {
  fake.registers[0] = 0x5B;
  fake.registers[120] = 0x40;
  const Reading r = read_chip(fake, 6);
  EXPECT_EQ(r.bus_address, 6);
  EXPECT_EQ(r.address(), 3);
  const auto steps = read_steps();
  ASSERT_EQ(fake.reads_at(6).size(), steps.size());
  for (int i = 0; i < kReadsPerCycle; ++i) {
    EXPECT_EQ(r.reads[i].register_byte, steps[i].register_byte) << i;
    EXPECT_EQ(fake.reads_at(6)[i], steps[i].register_byte) << i;
    EXPECT_EQ(r.reads[i].status, 0);
  }
  EXPECT_EQ(r.reads.front().value, 0x5B);
  EXPECT_EQ(r.reads.back().value, 0x40);
  EXPECT_EQ(r.failed_count(), 0);
  EXPECT_EQ(r.first_failure(), nullptr);
}

// A failed read stores nothing: its value is what the previous read of the
// same transfer value left, and the decode uses that stale value.
TEST_F(ReadingTest, AFailedReadInTheMiddleKeepsTheStaleTransferValue) {
  fake.registers[register_byte(kRegDetectStatus, 0)] = 0x02;  // port 1 "Power On"
  fake.registers[register_byte(kRegDetectStatus, 1)] = 0x01;
  fake.failing_registers = {register_byte(kRegDetectStatus, 1), register_byte(kRegVoltageLow + 1, 2)};
  fake.failing_status = 9;
  set_pair(Measurement::kVoltage, 1, 0x1234, 1);
  set_pair(Measurement::kVoltage, 2, 0x0005);

  const Reading r = read_chip(fake, 2);
  EXPECT_EQ(r.failed_count(), 2);
  ASSERT_NE(r.first_failure(), nullptr);
  EXPECT_EQ(r.first_failure()->register_byte, register_byte(kRegDetectStatus, 1));
  EXPECT_EQ(r.first_failure()->status, 9);
  EXPECT_EQ(r.value_of(register_byte(kRegDetectStatus, 1)), 0x02);  // port 1's byte again

  const ChipDecode d = decode(r);
  EXPECT_EQ(d.ports[1][FieldId::detect_status], 2);
  // Port 3's high byte failed: the high transfer value still holds port 2's.
  EXPECT_EQ(d.ports[2].voltage.raw, 0x1205);
  EXPECT_TRUE(d.ports[2].voltage.active);
}

TEST_F(ReadingTest, AnErrorRaisedMidSequencePassesOn) {
  fake.raise_at_misc = 10;
  EXPECT_THROW(read_chip(fake, 2), AdapterError);
  EXPECT_EQ(fake.misc_calls, 10);
}

// The conversion examples: raw 1000 and raw 32767 in every engineering unit.
struct ConversionCase {
  int raw;
  double microamps, volts_running, volts_legacy, milliamps_running, milliamps_class, degrees;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << "raw " << c.raw; }
};

class Conversions : public ReadingTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversions, GiveThePhysicalQuantities) {
  const ConversionCase& c = GetParam();
  for (Measurement m : kMeasurements)
    for (int p = 0; p < kPortCount; ++p) set_pair(m, p, c.raw, p % 2);
  // Searching ports in no mode: the decode zeroes nothing.
  for (int p = 0; p < kPortCount; ++p) fake.registers[register_byte(kRegDetectStatus, p)] = 1;
  const ChipDecode d = decode(read_chip(fake, 2));
  for (const PortDecode& port : d.ports) {
    EXPECT_EQ(port.voltage.raw, c.raw);
    EXPECT_EQ(port.voltage.active, port.port % 2 == 1);
    EXPECT_NEAR(port.microamps, c.microamps, 0.01);
    EXPECT_NEAR(port.volts_running, c.volts_running, 0.0005);
    EXPECT_NEAR(port.volts_legacy, c.volts_legacy, 0.0005);
    EXPECT_NEAR(port.milliamps_running, c.milliamps_running, 0.005);
    EXPECT_NEAR(port.milliamps_classification, c.milliamps_class, 0.005);
    EXPECT_NEAR(port.degrees_c, c.degrees, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, Conversions,
                         ::testing::Values(ConversionCase{1000, 164.80, 2.852, 0.713, 27.47, 2.35, 4.57},
                                           ConversionCase{32767, 5399.967, 93.450, 23.360, 900.00,
                                                          77.14, 149.62}));

// Power is volts running x milliamps running / 1000, per port and summed.
TEST_F(ReadingTest, PowerIsVoltsTimesMilliampsPerPortAndSummedForTheModule) {
  const int volts_raw[] = {16655, 16655, 0, 32767};  // 47.5 V, 47.5 V, 0 V, 93.45 V
  const int amps_raw[] = {7281, 0, 7281, 32767};      // 200 mA, 0, 200 mA, 900 mA
  for (int p = 0; p < kPortCount; ++p) {
    set_pair(Measurement::kVoltage, p, volts_raw[p], 1);
    set_pair(Measurement::kCurrent, p, amps_raw[p], 1);
  }
  const Reading r = read_chip(fake, 2);
  const ChipDecode d = decode(r);
  const double expected[] = {9.5, 0.0, 0.0, 84.105};
  double sum = 0;
  for (int p = 0; p < kPortCount; ++p) {
    EXPECT_NEAR(d.ports[p].watts, expected[p], 0.01) << p;
    EXPECT_DOUBLE_EQ(d.ports[p].watts, d.ports[p].volts_running * d.ports[p].milliamps_running / 1000);
    ASSERT_TRUE(port_power_watts(r, p).has_value());
    EXPECT_DOUBLE_EQ(*port_power_watts(r, p), d.ports[p].watts);
    sum += d.ports[p].watts;
  }
  EXPECT_DOUBLE_EQ(module_power_watts(d), sum);
  ASSERT_TRUE(module_power_watts(r).has_value());
  EXPECT_DOUBLE_EQ(*module_power_watts(r), sum);
}

// A failed read of either byte of the voltage or the current leaves that
// port's power, and so the module's, unknown; other ports keep theirs.
TEST_F(ReadingTest, PowerIsUnknownWhenAReadOfItsVoltageOrCurrentFailed) {
  for (int failing : {register_byte(kRegVoltageLow, 1), register_byte(kRegVoltageLow + 1, 1),
                      register_byte(kRegCurrentLow, 1), register_byte(kRegCurrentLow + 1, 1)}) {
    FakeAdapter f;
    f.failing_registers = {static_cast<int16_t>(failing)};
    f.failing_status = 9;
    const Reading r = read_chip(f, 2);
    EXPECT_FALSE(port_power_watts(r, 1).has_value()) << failing;
    EXPECT_TRUE(port_power_watts(r, 0).has_value()) << failing;
    EXPECT_TRUE(port_power_watts(r, 2).has_value()) << failing;
    EXPECT_FALSE(module_power_watts(r).has_value()) << failing;
  }
}

TEST_F(ReadingTest, DecodesEveryFieldOfTheChip) {
  fake.registers[0] = 0x5B;  // ports 1 and 3 faulted (bits 4, 6), revision 2, id 3
  fake.registers[8] = 0x29;  // TSD fault, AC low, software reset
  fake.registers[register_byte(kRegFunction, 3)] = 0x2B;  // discovery fault disable, "Current"
  fake.registers[register_byte(kRegPortControl, 1)] = 0x12;  // port disable, class power limit
  fake.registers[register_byte(kRegPortStatus, 2)] = 0xDB;   // fail, done, class 3, fault 3
  fake.registers[register_byte(kRegDetectStatus, 2)] = 0x0D;  // active, "Other Fault"
  fake.registers[120] = 0x42;  // TSD test, TED timer disable
  const ChipDecode d = decode(read_chip(fake, 2));
  EXPECT_EQ(d[FieldId::chip_id], 3);
  EXPECT_EQ(d[FieldId::chip_revision], 2);
  EXPECT_TRUE(d.ports[0][FieldId::port_fault]);
  EXPECT_FALSE(d.ports[1][FieldId::port_fault]);
  EXPECT_TRUE(d.ports[2][FieldId::port_fault]);
  EXPECT_TRUE(d[FieldId::tsd_fault] && d[FieldId::ac_low] && d[FieldId::software_reset]);
  EXPECT_FALSE(d[FieldId::ac_high] || d[FieldId::uv_ov_faults_disable] || d[FieldId::all_ports_disable]);
  EXPECT_EQ(d.ports[3][FieldId::function], static_cast<int>(FunctionCode::kCurrent));
  EXPECT_TRUE(d.ports[3][FieldId::discovery_fault_disable]);
  EXPECT_TRUE(d.ports[1][FieldId::port_disable] && d.ports[1][FieldId::class_power_limit_enable]);
  EXPECT_FALSE(d.ports[1][FieldId::a_to_d_start] || d.ports[1][FieldId::a_to_d_abort]);
  EXPECT_TRUE(d.ports[2][FieldId::discovery_fail] && d.ports[2][FieldId::function_done]);
  EXPECT_EQ(d.ports[2][FieldId::power_class], 3);
  EXPECT_EQ(d.ports[2][FieldId::fault], static_cast<int>(FaultCode::kOverload));
  EXPECT_TRUE(d.ports[2][FieldId::a_to_d_active]);
  EXPECT_EQ(d.ports[2][FieldId::detect_status], static_cast<int>(DetectStatusCode::kOtherFault));
  EXPECT_TRUE(d[FieldId::tsd_test] && d[FieldId::ted_timer_disable]);
  EXPECT_FALSE(d[FieldId::discovery_halt] || d[FieldId::por_disable]);
}

}  // namespace
}  // namespace qlm::test
