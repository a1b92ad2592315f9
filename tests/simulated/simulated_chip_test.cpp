// The chip on the simulated module: its registers, the devices on its four
// ports, the control bits and function codes, and a read cycle over it.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "control_model.h"
#include "read_cycle.h"
#include "simulated_fixture.h"

namespace qlm::test {
namespace {

constexpr int kSettledMs = 3000;  // every port has reached its steady state
// These are register numbers, not register bytes. A port's byte is the number times 8 plus the
// port index, so voltage at port 4 starts at 8 * 8 + 3 = 67.
constexpr int kResistance = 6, kVoltage = 8, kCurrent = 10, kTemperature = 12;

using SimulatedChipTest = SimulatedModuleTest;

// The clock stands still between the two reads, so noise and changing flags cannot pass for an
// effect of the write. Both all ones and all zeros are written, as one of them alone might match
// what the byte holds.
TEST_F(SimulatedChipTest, ReadOnlyRegistersIgnoreWrites) {
  now = kSettledMs;
  // Byte 0 is global; registers 4 to 13 have one byte per port, from 4 * 8 + 0 = 32 to 13 * 8 + 3
  // = 107.
  std::vector<int> bytes = {0};
  for (int reg = 4; reg <= 13; ++reg)
    for (int port = 0; port < 4; ++port) bytes.push_back(reg * 8 + port);
  for (int b : bytes) {
    const int before = read(b);
    write(b, 0xFF);
    write(b, 0x00);
    EXPECT_EQ(read(b), before) << "register byte " << b;
  }
}

// Googletest finds PrintTo by argument lookup and names a failing case with it instead of dumping
// its bytes.
struct ReadBack {
  int register_byte;
  int written;
  int read_back;
  friend void PrintTo(const ReadBack& c, std::ostream* os) {
    *os << "register byte " << c.register_byte << ", written 0x" << std::hex << c.written
        << ", reads 0x" << c.read_back;
  }
};

class SimulatedReadBackTest : public SimulatedModuleTest,
                              public ::testing::WithParamInterface<ReadBack> {};

// Each case starts from a fresh fixture, so what one row writes cannot leak into the next.
TEST_P(SimulatedReadBackTest, DefinedBitsReadBackUndefinedReadZero) {
  const ReadBack& c = GetParam();
  write(c.register_byte, c.written);
  EXPECT_EQ(read(c.register_byte), c.read_back);
}

// What reads back is the written value masked with the defined bits: 0x3F for bytes 16 to 19, so
// 0xD6 gives 0x16, and 0x1E for bytes 24 to 27, so 0xE1 gives 0. The rows for byte 8 leave bit 0
// clear, since setting it would reset the chip.
INSTANTIATE_TEST_SUITE_P(
    Registers, SimulatedReadBackTest,
    ::testing::Values(ReadBack{8, 0xFE, 0x3E},  // bits 7..6 undefined, bit 0 is the reset
                      ReadBack{8, 0x3A, 0x3A}, ReadBack{8, 0x00, 0x00},
                      ReadBack{16, 0xFF, 0x3F}, ReadBack{17, 0x25, 0x25},
                      ReadBack{19, 0xD6, 0x16}, ReadBack{24, 0xFF, 0x1E},
                      ReadBack{26, 0x0A, 0x0A}, ReadBack{27, 0xE1, 0x00},
                      ReadBack{120, 0xFF, 0x7E}, ReadBack{120, 0x54, 0x54}));

TEST_F(SimulatedChipTest, UnusedRegisterBytesReadZero) {
  now = kSettledMs;
  // Registers 0, 1 and 15 have just their first byte in use, registers 2 to 13 the first four,
  // register 14 none.
  std::vector<int> unused;
  for (int b = 112; b < 120; ++b) unused.push_back(b);  // register 14
  for (int reg : {0, 1, 15})
    for (int port = 1; port < 8; ++port) unused.push_back(reg * 8 + port);
  for (int reg = 2; reg <= 13; ++reg)
    for (int port = 4; port < 8; ++port) unused.push_back(reg * 8 + port);
  for (int b = 121; b < 128; ++b) unused.push_back(b);
  for (int b : unused) {
    write(b, 0xFF);
    EXPECT_EQ(read(b), 0) << "register byte " << b;
  }
  // Nothing of the global registers moved either.
  EXPECT_EQ(read(8), 0);
  // Both bytes were zero at power on, so a write that spilled over from a neighbour would show
  // here.
  EXPECT_EQ(read(120), 0);
}

TEST_F(SimulatedChipTest, PowerOnRegisterValues) {
  EXPECT_EQ(read(8), 0);
  EXPECT_EQ(read(120), 0);
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(read(16 + port), 0x01) << "function Discovery 1 at power on";
    EXPECT_EQ(read(24 + port), 0);
  }
  // The chip id sits in the lowest two bits with the revision above it. The upper half of the byte
  // holds the port faults and is masked off.
  EXPECT_EQ(read(0) & 0x0F, (SimulatedChip::kChipRevision << 2) | SimulatedChip::kChipId);
}

// The clock jumps to the settled time in one go, so the first read has to carry the chip through
// all the states in between.
TEST_F(SimulatedChipTest, EachPortSettlesWithItsDevice) {
  now = kSettledMs;
  // Port 1: a class-2 device, powered near 48 V at some 100 mA.
  EXPECT_EQ(detect_status(0), kPowerOn);
  EXPECT_EQ(class_code(0), 2);
  EXPECT_EQ(fault_code(0), kNoFault);
  EXPECT_FALSE(discovery_fail(0));
  EXPECT_TRUE(function_done(0));
  EXPECT_NEAR(volts(0), 48.0, 0.5);
  EXPECT_NEAR(milliamps(0), 100.0, 5.0);
  // Port 2: nothing attached, searching, the detection current far below a signature's.
  EXPECT_EQ(detect_status(1), kSearching);
  // The search on an open port goes on without end: it reports a failed discovery and its function
  // is not done.
  EXPECT_TRUE(discovery_fail(1));
  EXPECT_FALSE(function_done(1));
  EXPECT_LT(raw(kResistance, 1) / 6.068, 20.0);
  EXPECT_GT(raw(kResistance, 0) / 6.068, 300.0);
  EXPECT_NEAR(milliamps(1), 0.0, 1.0);
  // Port 3: a legacy device, powered without a class of its own.
  EXPECT_EQ(detect_status(2), kPowerOn);
  EXPECT_EQ(class_code(2), 0);
  EXPECT_GT(milliamps(2), 100.0);
  // Port 4: drew too much and was shut off.
  EXPECT_EQ(detect_status(3), kFault);
  EXPECT_EQ(fault_code(3), kOverload);
  EXPECT_LT(volts(3), 1.0);
  // Only port 4's fault bit is set.
  EXPECT_EQ(read(0) & 0xF0, 0x80);
  // Temperatures near room temperature.
  for (int port = 0; port < 4; ++port) EXPECT_NEAR(raw(kTemperature, port) / 219.0, 30.0, 8.0);
}

// Status codes of a port sampled every 10 ms from now for `ms`, repeats dropped.
std::vector<int> status_trail(SimulatedModuleTest& t, uint64_t& now, int port, int ms) {
  // `now` is the caller's clock and is left at the end of the span, so a second call carries on
  // from there. Port 4 over 3000 ms takes 300 samples and yields three entries. A state shorter
  // than the 10 ms step can be missed.
  std::vector<int> trail;
  const uint64_t end = now + ms;
  for (; now < end; now += 10) {
    const int s = t.module.peek(5 * 8 + port) & 0x07;
    if (trail.empty() || trail.back() != s) trail.push_back(s);
  }
  return trail;
}

TEST_F(SimulatedChipTest, PortOneDetectsClassifiesAndPowersWithinTwoSeconds) {
  // The checks inside the loop run only if a class current is seen; these two flags make the test
  // fail if the chip skipped a stage.
  bool classified_with_class_current = false;
  bool detected_with_resistance_active = false;
  for (; now < 2000 && detect_status(0) != kPowerOn; now += 10) {
    detected_with_resistance_active |= active(kResistance, 0);
    if (active(kCurrent, 0)) {
      classified_with_class_current = true;
      EXPECT_NEAR(raw(kCurrent, 0) / 424.786, 18.5, 1.0) << "class current at " << now << " ms";
      EXPECT_EQ(class_code(0), 0) << "class known before classification ended";
    }
  }
  EXPECT_EQ(detect_status(0), kPowerOn) << "not powered after 2 s";
  // The loop stops at power on, so `now` is the time it took; a chip that skipped detection would
  // arrive too early.
  EXPECT_GT(now, 500u) << "powered at once";
  EXPECT_TRUE(detected_with_resistance_active);
  EXPECT_TRUE(classified_with_class_current);
  EXPECT_EQ(class_code(0), 2);
}

// The trail starts at power on, not at the settled time, because the powered spell is over by
// then.
TEST_F(SimulatedChipTest, OverloadedPortIsPoweredBrieflyThenFaulted) {
  EXPECT_EQ(status_trail(*this, now, 3, kSettledMs), (std::vector<int>{kSearching, kPowerOn, kFault}));
}

TEST_F(SimulatedChipTest, PoweredPortShowsNoiseAndChangingActiveFlags) {
  now = kSettledMs;
  std::set<int> voltages;
  std::set<bool> flags;
  // Fifty samples cover five seconds. Sets keep distinct values only, so two flags means both on
  // and off were seen, while the noise has to stay within half a volt.
  for (int i = 0; i < 50; ++i, now += 100) {
    voltages.insert(raw(kVoltage, 0));
    flags.insert(active(kVoltage, 0));
    EXPECT_NEAR(volts(0), 48.0, 0.5);
  }
  EXPECT_GT(voltages.size(), 5u) << "the voltage never moves";
  EXPECT_EQ(flags.size(), 2u) << "the active flag never changes";
}

TEST_F(SimulatedChipTest, SoftwareResetReturnsToPowerOnState) {
  now = kSettledMs;
  // Each byte gets a value other than its power-on one, so a register the reset leaves out is
  // noticed.
  write(16, 0x30);  // port 1: Disable, with both flags
  write(25, 0x0A);
  write(120, 0x7E);
  write(8, 0x3C);
  now += 100;
  write(8, 0x01);
  EXPECT_EQ(read(8), 0) << "the reset bit clears itself";
  EXPECT_EQ(read(120), 0);
  EXPECT_EQ(read(16), 0x01);
  EXPECT_EQ(read(25), 0);
  EXPECT_EQ(read(0) & 0xF0, 0) << "port 4's fault survived the reset";
  // The clock has not moved since the reset, so even the port that was powered and the one that
  // had faulted are back at the start of their search.
  for (int port = 0; port < 4; ++port) EXPECT_EQ(detect_status(port), kSearching) << port;
  // Timing counts from the reset: two seconds later the ports have gone through discovery again.
  now += 2000;
  EXPECT_EQ(detect_status(0), kPowerOn);
  EXPECT_EQ(detect_status(3), kFault);
}

TEST_F(SimulatedChipTest, AllPortsDisableTurnsEveryPortOffUntilCleared) {
  now = kSettledMs;
  write(8, 0x02);
  now += 50;
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(detect_status(port), kDisable) << port;
    EXPECT_LT(volts(port), 1.0) << port;
  }
  EXPECT_EQ(read(0) & 0xF0, 0);
  // The bit holds the ports off for as long as it is set; a chip that merely restarted discovery
  // would be powered by now.
  now += 5000;
  EXPECT_EQ(detect_status(0), kDisable);
  write(8, 0x00);
  // Clearing the bit is enough to start discovery again, with no write to the function register.
  EXPECT_EQ(status_trail(*this, now, 0, 2000), (std::vector<int>{kSearching, kPowerOn}));
}

TEST_F(SimulatedChipTest, PortDisableBitTurnsOnlyThatPortOff) {
  now = kSettledMs;
  write(24, 0x10);
  now += 50;
  EXPECT_EQ(detect_status(0), kDisable);
  EXPECT_NEAR(milliamps(0), 0.0, 1.0);
  // Port 3 is the control: it was powered before and must not notice port 1's bit.
  EXPECT_EQ(detect_status(2), kPowerOn);
  EXPECT_EQ(read(24), 0x10);
  write(24, 0x00);
  EXPECT_EQ(status_trail(*this, now, 0, 2000), (std::vector<int>{kSearching, kPowerOn}));
}

// The steps build on each other: each function starts from the state the one before left, so their
// order matters.
TEST_F(SimulatedChipTest, FunctionCodesDrivePortOne) {
  now = kSettledMs;
  write(16, 0x08);  // Ramp Down
  EXPECT_FALSE(function_done(0));
  // The port keeps reporting Power On while the voltage falls, which is also why the function is
  // not done right after the write.
  EXPECT_EQ(status_trail(*this, now, 0, 500), (std::vector<int>{kPowerOn, kDisable}));
  EXPECT_TRUE(function_done(0));
  EXPECT_LT(volts(0), 1.0);

  write(16, 0x05);  // Classification: the port stays unpowered under test
  EXPECT_EQ(status_trail(*this, now, 0, 600), (std::vector<int>{kTest}));
  EXPECT_EQ(class_code(0), 2);
  EXPECT_TRUE(function_done(0));

  write(16, 0x06);  // Ramp Up
  // The trail opens with Test because the port is not yet powered while the voltage rises.
  EXPECT_EQ(status_trail(*this, now, 0, 1000), (std::vector<int>{kTest, kPowerOn}));
  EXPECT_NEAR(volts(0), 48.0, 0.5);

  write(16, 0x00);  // Disable
  EXPECT_EQ(detect_status(0), kDisable);
  // Disable takes effect at once: the clock has not moved since the write.
  EXPECT_TRUE(function_done(0));

  write(16, 0x01);  // Discovery 1: the whole sequence again
  EXPECT_EQ(status_trail(*this, now, 0, 2000), (std::vector<int>{kSearching, kPowerOn}));
}

// The low four bits still hold code 1, as at power on, and 0x30 only adds the flags. An unchanged
// code must not restart discovery, or the trail would show Searching.
TEST_F(SimulatedChipTest, RewritingTheSameFunctionKeepsThePortRunning) {
  now = kSettledMs;
  write(16, 0x31);  // Discovery 1 again, with both flags set
  EXPECT_EQ(status_trail(*this, now, 0, 1000), (std::vector<int>{kPowerOn}));
  EXPECT_EQ(read(16), 0x31);
}

TEST_F(SimulatedChipTest, MeasurementFunctionLeavesThePortPowered) {
  now = kSettledMs;
  write(16, 0x0C);  // Temperature
  EXPECT_TRUE(active(kTemperature, 0));
  // Byte 40 is port 1's register 5, the one status_trail samples: the detect status is in the low
  // three bits, the converter's activity in bit 3.
  EXPECT_TRUE(read(40) & 0x08) << "A/D not active";
  EXPECT_FALSE(function_done(0));
  now += 100;
  EXPECT_TRUE(function_done(0));
  EXPECT_EQ(detect_status(0), kPowerOn);
}

TEST_F(SimulatedChipTest, AtoDAbortStopsEveryConversion) {
  now = kSettledMs;
  write(24, 0x04);
  // The active flags come and go on a running port, so a single sample could find them off by
  // chance; twenty over 400 ms rule that out.
  for (int i = 0; i < 20; ++i, now += 20) {
    for (int low : {kResistance, kVoltage, kCurrent, kTemperature}) EXPECT_FALSE(active(low, 0));
    EXPECT_FALSE(read(40) & 0x08);
  }
  EXPECT_EQ(detect_status(0), kPowerOn);
}

// Ramp Up skips detection, so the port gets power with nothing attached, draws no current and is
// shut off as disconnected.
TEST_F(SimulatedChipTest, RampUpOnAnOpenPortEndsInDcDisconnectUnlessDisabled) {
  now = kSettledMs;
  write(17, 0x06);
  EXPECT_EQ(status_trail(*this, now, 1, 1000), (std::vector<int>{kTest, kPowerOn, kFault}));
  EXPECT_EQ(fault_code(1), kDcDisconnect);
  // Port faults take the upper four bits of byte 0, at 4 plus the port index: index 1 gives 0x20,
  // index 3 gives 0x80.
  EXPECT_EQ(read(0) & 0x20, 0x20);

  write(17, 0x00);
  EXPECT_EQ(read(0) & 0x20, 0);
  // 0x16 is Ramp Up, 0x06, with flag 0x10. The trail runs for 2000 ms, twice the span in which the
  // fault came above, so a late fault would be caught too.
  write(17, 0x16);  // Ramp Up with Disconnect Disable
  EXPECT_EQ(status_trail(*this, now, 1, 2000), (std::vector<int>{kTest, kPowerOn}));
}

TEST_F(SimulatedChipTest, FaultedPortRecoversOnlyToFaultAgainAfterRediscovery) {
  now = kSettledMs;
  // Disable clears the fault, but the device still draws too much, so a new discovery ends the
  // same way.
  write(19, 0x00);
  EXPECT_EQ(detect_status(3), kDisable);
  EXPECT_EQ(fault_code(3), kNoFault);
  write(19, 0x02);  // Discovery 2
  EXPECT_EQ(status_trail(*this, now, 3, 2000), (std::vector<int>{kSearching, kPowerOn, kFault}));
}

// A full read cycle of the panel over the settled chip.
class SimulatedReadCycleTest : public SimulatedModuleTest {
 protected:
  // Sets the panel up before the cycle: the mode is selected, and the three fields listed are
  // enabled in Power Management alone.
  void read_cycle(int mode) {
    controls.set_selected(ControlId::mode_list, 0, mode);
    const bool power_management = mode == kModePowerManagement;
    for (int p = 0; p < kPortCount; ++p)
      for (ControlId id : {ControlId::decivolts_legacy, ControlId::milliamps_classification,
                           ControlId::degrees_c})
        controls.set_enabled(id, p, power_management);
    int16_t bus_address = kChipAddressValue;
    run_read_cycle(controls, bus_address, module);
  }
  // std::stod throws on text that does not start with a number, so an empty or worded field fails
  // the test.
  double number(ControlId id, int port) { return std::stod(controls.text(id, port)); }

  ControlModel controls;
};

TEST_F(SimulatedReadCycleTest, PanelDecodesEveryPort) {
  now = kSettledMs;
  read_cycle(0);  // Auto
  read_cycle(0);  // the class decision sees the previous cycle's status texts
  EXPECT_EQ(controls.text(ControlId::detect_status_label, 0), "Power On");
  EXPECT_EQ(controls.text(ControlId::class_label, 0), "Class 2");
  EXPECT_EQ(controls.text(ControlId::fault_label, 0), "None");
  EXPECT_NEAR(number(ControlId::decivolts_running, 0), 48.0, 0.5);
  EXPECT_NEAR(number(ControlId::milliamps_running, 0), 100.0, 5.0);
  EXPECT_EQ(controls.selected(ControlId::function_combo_box, 0), 1);

  EXPECT_EQ(controls.text(ControlId::detect_status_label, 1), "Searching");
  // Outside Power Management the raw voltage of this searching port is shown as zero; the last
  // check reads the same field in that mode and expects the real value.
  EXPECT_EQ(controls.text(ControlId::voltage_raw, 1), "0");
  EXPECT_EQ(controls.text(ControlId::discovery_fail_label, 1), "1");

  EXPECT_EQ(controls.text(ControlId::detect_status_label, 2), "Power On");
  EXPECT_EQ(controls.text(ControlId::class_label, 2), "Class 0");

  EXPECT_EQ(controls.text(ControlId::detect_status_label, 3), "Fault");
  EXPECT_EQ(controls.text(ControlId::fault_label, 3), "Overload");
  EXPECT_EQ(controls.checked(ControlId::port_fault, 3), 1);
  EXPECT_EQ(controls.checked(ControlId::port_fault, 0), 0);

  now += 1000;
  read_cycle(kModePowerManagement);
  EXPECT_NEAR(number(ControlId::degrees_c, 0), 32.0, 3.0);
  EXPECT_NE(controls.text(ControlId::temperature_raw, 0), "0");
  EXPECT_NE(controls.text(ControlId::voltage_raw, 1), "0") << "no zeroing in Power Management";
}

// 0x18 sets bits 3 and 4, 0x42 bits 1 and 6. Controls whose bits were left clear are checked as
// well, so a cycle that ticked every box would fail.
TEST_F(SimulatedReadCycleTest, WrittenControlsComeBackInTheNextCycle) {
  now = kSettledMs;
  write(8, 0x18);    // AC High, AC Low
  write(120, 0x42);  // TSD Test, TED Timer Disable
  read_cycle(kModePowerManagement);
  EXPECT_EQ(controls.checked(ControlId::ac_high), 1);
  EXPECT_EQ(controls.checked(ControlId::ac_low), 1);
  EXPECT_EQ(controls.checked(ControlId::software_reset), 0);
  EXPECT_EQ(controls.checked(ControlId::tsd_test), 1);
  EXPECT_EQ(controls.checked(ControlId::ted_timer_disable), 1);
  EXPECT_EQ(controls.checked(ControlId::discovery_halt), 0);
}

}  // namespace
}  // namespace qlm::test
