// The bench under the chip: each kind of device and each fault as the chip
// reports it, in register bytes and in the decoded fields, on a hand-driven
// clock.
#include <gtest/gtest.h>

#include <string>

#include "bench_json.h"
#include "read_sequence.h"
#include "reading.h"
#include "simulated_fixture.h"

namespace qlm::test {

namespace {

class BenchTest : public SimulatedModuleTest {
 protected:
  // Changes the bench now, as `qlm6610 bench` does.
  void change(const std::string& patch) {
    module.with_module([&](ModuleState& m) {
      ModuleBench next = m.chip.bench();
      ASSERT_EQ(patch_bench(nlohmann::json::parse(patch), next, "patch"), "");
      m.chip.change_bench(next, m.now_ms);
    });
  }
  // One read cycle at `at_ms`, decoded.
  ChipDecode cycle_at(uint64_t at_ms) {
    now = at_ms;
    last = read_chip(module, kChipAddressValue);
    return decode(last);
  }
  Reading last;
};

// What a port shows once the chip has dealt with what is plugged in.
struct DeviceCase {
  const char* name;
  const char* port2;  // the JSON of port 2's device
  uint64_t at_ms;     // read here, from plugging at 0
  uint8_t port_status;  // register 4 of port 2 (register byte 33)
  uint8_t detect_status;  // register 5 (byte 41), without its A/D bit
  const char* status_text;
  const char* class_text;
  const char* fault_text;
  double milliamps;  // running current, +- 3 %, or the detection microamps for a searching port
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class BenchDeviceTest : public BenchTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(BenchDeviceTest, PortTwoReportsTheDevice) {
  const DeviceCase& c = GetParam();
  change(std::string(R"({"ports": {"2": )") + c.port2 + "}}");
  const ChipDecode d = cycle_at(c.at_ms);
  const PortDecode& p = d.ports[1];
  EXPECT_EQ(last.value_of(33), c.port_status);
  EXPECT_EQ(last.value_of(41) & 0x07, c.detect_status);
  EXPECT_EQ(detect_status_text(p[FieldId::detect_status]), c.status_text);
  EXPECT_EQ(class_text(p[FieldId::power_class]), c.class_text);
  EXPECT_EQ(fault_text(p[FieldId::fault]), c.fault_text);
  EXPECT_EQ(d[FieldId::port_fault] != 0 || p[FieldId::port_fault] != 0, std::string(c.fault_text) != "None");
  const double measured = c.detect_status == kSearching ? p.microamps : p.milliamps_running;
  EXPECT_NEAR(measured, c.milliamps, c.milliamps * 0.03 + 3) << c.name;
}

// Register 4: discovery fail (bit 7), function done (6), class (5..3), fault (2..0).
INSTANTIATE_TEST_SUITE_P(
    Devices, BenchDeviceTest,
    ::testing::Values(
        // Searching ports are read in the detection phase (the first 400 ms of each 600).
        DeviceCase{"OpenCable", R"({"device": "nothing"})", 6000, 0x80, kSearching, "Searching", "Class 0", "None", 2.5},
        DeviceCase{"ClassFourAtItsPower", R"({"device": "pd", "class": 4, "watts": 25.5})", 2000,
                   0x60, kPowerOn, "Power On", "Class 4", "None", 25.5 / 48 * 1000},
        DeviceCase{"ClassOneInMilliamps", R"({"device": "pd", "class": 1, "milliamps": 80})", 2000,
                   0x48, kPowerOn, "Power On", "Class 1", "None", 80},
        DeviceCase{"Legacy", R"({"device": "legacy", "milliamps": 120})", 2500, 0x40, kPowerOn,
                   "Power On", "Class 0", "None", 120},
        DeviceCase{"SignatureTooLow", R"({"device": "low-signature"})", 6000, 0x80, kSearching,
                   "Searching", "Class 0", "None", 670},
        DeviceCase{"SignatureTooHigh", R"({"device": "high-signature"})", 6000, 0x80, kSearching,
                   "Searching", "Class 0", "None", 180},
        DeviceCase{"Short", R"({"device": "short"})", 6000, 0x80, kSearching, "Searching", "Class 0",
                   "None", 5000},
        DeviceCase{"ClassThreeOverItsLimit", R"({"device": "pd", "class": 3, "milliamps": 450})", 2000,
                   0x5B, kFault, "Fault", "Class 3", "Overload", 0},
        DeviceCase{"LeavesAfterFiveSeconds", R"({"device": "pd", "class": 2, "leaves_after": 5})", 6000,
                   0x54, kFault, "Fault", "Class 2", "DC Disconnect", 0},
        DeviceCase{"LeftAndRetried", R"({"device": "pd", "class": 2, "leaves_after": 5})", 36000,
                   0x80, kSearching, "Searching", "Class 0", "None", 2.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A change of the bench while a port is powered, at 3 s (port 1's class-2
// device has been powered since 1.6 s), read at `at_ms`.
struct FaultCase {
  const char* name;
  const char* patch;
  uint64_t at_ms;
  const char* status_text;  // port 1
  const char* fault_text;
  uint8_t global_control;  // register 1
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BenchFaultTest : public BenchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BenchFaultTest, PoweredPortOneMeetsTheChange) {
  const FaultCase& c = GetParam();
  ASSERT_EQ(detect_status_text(cycle_at(3000).ports[0][FieldId::detect_status]), "Power On");
  change(c.patch);
  const ChipDecode d = cycle_at(c.at_ms);
  EXPECT_EQ(detect_status_text(d.ports[0][FieldId::detect_status]), c.status_text);
  EXPECT_EQ(fault_text(d.ports[0][FieldId::fault]), c.fault_text);
  EXPECT_EQ(last.value_of(8), c.global_control);
  EXPECT_EQ(last.value_of(0) & 0x10, std::string(c.fault_text) == "None" ? 0 : 0x10);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BenchFaultTest,
    ::testing::Values(
        FaultCase{"Unplugged", R"({"ports": {"1": {"device": "nothing"}}})", 3500, "Fault", "DC Disconnect", 0},
        FaultCase{"UnpluggedThenRetried", R"({"ports": {"1": {"device": "nothing"}}})", 34000, "Searching", "None", 0},
        FaultCase{"Shorted", R"({"ports": {"1": {"device": "short"}}})", 3100, "Fault", "Overload", 0},
        FaultCase{"LoadRaised", R"({"ports": {"1": {"milliamps": 390}}})", 5000, "Power On", "None", 0},
        FaultCase{"SupplyDips", R"({"supply_volts": 44})", 3000, "Fault", "UV/OV", 0},
        FaultCase{"SupplyRises", R"({"supply_volts": 58})", 3000, "Fault", "UV/OV", 0},
        FaultCase{"SupplyAtItsLowestStillGood", R"({"supply_volts": 45.5})", 5000, "Power On", "None", 0},
        FaultCase{"RoomTooHot", R"({"ambient_celsius": 145})", 3000, "Fault", "Thermal", 0x20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BenchTest, UvOvFaultsDisableKeepsThePortPoweredThroughADip) {
  write(8, 0x04);
  cycle_at(3000);
  change(R"({"supply_volts": 44})");
  EXPECT_EQ(detect_status_text(cycle_at(4000).ports[0][FieldId::detect_status]), "Power On");
}

TEST_F(BenchTest, PortsComeBackAtTheirRetryOnceTheSupplyRecovers) {
  cycle_at(3000);
  change(R"({"supply_volts": 44})");
  cycle_at(10'000);
  change(R"({"supply_volts": 48})");
  // Faulted at 3 s: still faulted before the retry at 33 s, powered 1.6 s after it.
  EXPECT_EQ(fault_text(cycle_at(20'000).ports[0][FieldId::fault]), "UV/OV");
  EXPECT_EQ(detect_status_text(cycle_at(33'000 + 1700).ports[0][FieldId::detect_status]), "Power On");
}

TEST_F(BenchTest, ThermalShutdownEndsWhenTheRoomCools) {
  cycle_at(3000);
  change(R"({"ambient_celsius": 145})");
  cycle_at(4000);
  change(R"({"ambient_celsius": 27})");
  const ChipDecode d = cycle_at(5000);
  EXPECT_EQ(d[FieldId::tsd_fault], 0);
  EXPECT_EQ(fault_text(d.ports[0][FieldId::fault]), "Thermal");  // until the retry
  EXPECT_EQ(detect_status_text(cycle_at(35'000).ports[0][FieldId::detect_status]), "Power On");
}

// The bus as the bench breaks it: each case's transfer status and data.
TEST_F(BenchTest, BusFaults) {
  int16_t data = 0;
  change(R"({"bus": {"failing": {"32": 121}}})");
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 32, data), 121);
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 33, data), 0);
  cycle_at(100);
  EXPECT_EQ(last.failed_count(), 1);

  change(R"({"bus": {"failing": {"32": 0}, "loose_bits": {"8": 4}}})");
  data = 0x06;
  EXPECT_EQ(module.MiscCommand(kMiscByteWrite, kChipAddressValue, 8, data), 0);
  EXPECT_EQ(read(8), 0x02);

  change(R"({"bus": {"loose_bits": {"8": 0}, "no_answer": true}})");
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), SimulatedModule::kNoAcknowledge);

  change(R"({"bus": {"no_answer": false, "hang_ms": 1}})");
  EXPECT_EQ(module.MiscCommand(kMiscByteRead, kChipAddressValue, 0, data), kBusTimeoutStatus);

  change(R"({"bus": {"hang_ms": 0}})");
  cycle_at(200);
  EXPECT_EQ(last.failed_count(), 0);
}

TEST_F(BenchTest, ScheduledChangesApplyAtTheirOwnTimeNotAtTheRead) {
  module.with_module([](ModuleState& m) {
    m.chip.schedule({{5000, R"({"ports": {"1": {"device": "nothing"}}})"}});
  });
  EXPECT_EQ(detect_status_text(cycle_at(4900).ports[0][FieldId::detect_status]), "Power On");
  // Read long after: the DC disconnect came at 5.4 s, so the retry at 35.4 s.
  EXPECT_EQ(fault_text(cycle_at(35'000).ports[0][FieldId::fault]), "DC Disconnect");
  EXPECT_EQ(detect_status_text(cycle_at(35'500).ports[0][FieldId::detect_status]), "Searching");
}

// The bench in its JSON form comes back as it went.
TEST(BenchJson, TheDefaultBenchAndEveryKindComeBackWhole) {
  ModuleBench bench;
  bench.ports[1] = device_of_kind(AttachedDevice::Kind::kShort);
  bench.ports[2].load_watts = 12.25;
  bench.ports[2].load_milliamps = 0;
  bench.ports[2].leaves_after_ms = 1500;
  bench.bus.failing[32] = 5;
  bench.bus.loose_bits[8] = 0x0C;
  bench.bus.transfer_us = 2500;
  for (const ModuleBench& b : {ModuleBench{}, bench}) {
    ModuleBench back;
    back.ports.fill(device_of_kind(AttachedDevice::Kind::kNothing));
    ASSERT_EQ(patch_bench(bench_json(b), back, "bench"), "");
    EXPECT_EQ(back, b) << bench_json(b).dump();
  }
}

}  // namespace

}  // namespace qlm::test
