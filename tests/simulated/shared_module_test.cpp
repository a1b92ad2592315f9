// The login's simulated module: two modules on one state file are one chip,
// as two programs on one real module are; the lock keeps concurrent
// transfers and held steps whole; a damaged, oversized or other-format file
// starts the module from reset, said once; the module's time is the wall
// clock since it was powered, never going back. Built for Windows too: the
// POSIX folder rules, kills and file-size limits are shared_module_posix_test.cpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

#include "bus_hold.h"
#include "shared_module_fixture.h"
#include "simulated_chip.h"
#include "state_file.h"

namespace qlm::test {
namespace {

int detect_status(AdapterControl& m, int port) {
  return field_info(FieldId::detect_status).value_in(SharedModule::read(m, register_byte(kRegDetectStatus, port)));
}

TEST_F(SharedModule, AWriteInOneProgramIsReadInAnother) {
  auto a = program();
  auto b = program();
  const int port2_control = register_byte(kRegPortControl, 1);
  EXPECT_EQ(read(*b, port2_control), 0);
  write(*a, port2_control, field_mask(FieldId::port_disable));
  EXPECT_EQ(read(*b, port2_control), field_mask(FieldId::port_disable));
  // A program started later finds it too, and the software reset clears it for all.
  auto c = program();
  EXPECT_EQ(read(*c, port2_control), field_mask(FieldId::port_disable));
  write(*c, register_byte(kRegGlobalControl), field_mask(FieldId::software_reset));
  EXPECT_EQ(read(*a, port2_control), 0);
  EXPECT_EQ(read(*b, register_byte(kRegGlobalControl)), 0);
  EXPECT_TRUE(notices_.empty());
}

// Every program reads the same measurements at the same moment: one clock,
// the wall clock since the module was powered.
TEST_F(SharedModule, ProgramsStartedApartSeeTheSameMeasurements) {
  int64_t wall = 1'800'000'000'000;
  auto a = program(&wall);
  const int port1_volts_low = register_byte(kRegVoltageLow, 0);
  read(*a, port1_volts_low);  // powers the module at `wall`
  wall += 45'000;             // long past port 1's power-up
  auto b = program(&wall);
  for (int reg = 0; reg < 128; ++reg) EXPECT_EQ(read(*a, reg), read(*b, reg)) << reg;
  EXPECT_NE(read(*a, register_byte(kRegVoltageLow + 1, 0)), 0);  // powered: tens of volts
}

// A wall clock set back by hand does not take the module back in time: port 1,
// powered 45 s after the module, stays powered for the program that saw it
// and for one started after the clock went back, and the module's time goes
// on from there.
TEST_F(SharedModule, TheModulesClockNeverGoesBack) {
  const int64_t powered = 1'800'000'000'000;
  int64_t wall = powered;
  auto a = program(&wall);
  read(*a, register_byte(kRegFunction, 0));  // powers the module
  wall += 45'000;
  ASSERT_EQ(detect_status(*a, 0), static_cast<int>(DetectStatusCode::kPowerOn));
  wall -= 3'600'000;  // an hour back
  EXPECT_EQ(detect_status(*a, 0), static_cast<int>(DetectStatusCode::kPowerOn));
  auto b = program(&wall);
  EXPECT_EQ(detect_status(*b, 0), static_cast<int>(DetectStatusCode::kPowerOn));
  // Every program now counts from an origin an hour earlier.
  EXPECT_EQ(state_number("origin_ms"), powered - 3'600'000);
  wall += 1'000;
  EXPECT_EQ(detect_status(*b, 0), static_cast<int>(DetectStatusCode::kPowerOn));
  EXPECT_GE(state_number("last_ms"), 45'000);
  EXPECT_TRUE(notices_.empty());
}

// A file whose origin is later than the wall clock holds the module at its
// last change: every transfer of every program sees the same moment (the
// Windows tool's tests compare its readings with the Linux tool's so).
TEST_F(SharedModule, AnOriginAheadOfTheWallClockHoldsTheModuleStill) {
  int64_t wall = 1'800'000'000'000;
  {
    auto a = program(&wall);
    write(*a, register_byte(kRegPortControl, 1), field_mask(FieldId::port_disable));
  }
  const std::string saved = state();
  const std::size_t at = saved.find("origin_ms ") + 10;
  put_state(saved.substr(0, at) + "9000000000000000" + saved.substr(saved.find('\n', at)));
  std::vector<int> first;
  auto a = program(&wall);
  for (int reg = 0; reg < 128; ++reg) first.push_back(read(*a, reg));
  wall += 61'000;
  auto b = program(&wall);
  for (int reg = 0; reg < 128; ++reg) {
    EXPECT_EQ(read(*a, reg), first[reg]) << reg;
    EXPECT_EQ(read(*b, reg), first[reg]) << reg;
  }
  EXPECT_TRUE(notices_.empty());
}

// A wall clock that jumps years ahead leaves the module as it was, later
// (what the jump costs is bench/shared_module_bench.cpp's); one past the
// module's range powers it anew, said.
TEST_F(SharedModule, AClockJumpYearsAheadKeepsTheModule) {
  int64_t wall = 1'800'000'000'000;
  auto a = program(&wall);
  write(*a, register_byte(kRegPortControl, 1), field_mask(FieldId::port_disable));
  wall += SimulatedChip::kLatestMs - 1'000;
  for (int port = 0; port < 4; ++port) detect_status(*a, port);
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 1)), field_mask(FieldId::port_disable));
  EXPECT_TRUE(notices_.empty());
  wall += 2'000;
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 1)), 0);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("ran past its range"), std::string::npos) << notices_[0];
}

TEST_F(SharedModule, ConcurrentProgramsLoseNoWrite) {
  constexpr int kWrites = 300;
  std::atomic<bool> go{false};
  std::vector<std::thread> programs;
  // Each program writes its own port's function register over and over; a
  // transfer that read the state while another wrote it would undo the other's.
  for (int port = 0; port < 4; ++port)
    programs.emplace_back([&, port] {
      auto m = program();
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kWrites; ++i) {
        write(*m, register_byte(kRegFunction, port), 3 + (i % 2) * 8);  // Voltage, Current
        read(*m, register_byte(kRegDetectStatus, port));
      }
      write(*m, register_byte(kRegFunction, port), 7 + port);
    });
  go = true;
  for (std::thread& t : programs) t.join();
  auto check = program();
  for (int port = 0; port < 4; ++port) EXPECT_EQ(read(*check, register_byte(kRegFunction, port)), 7 + port);
  EXPECT_TRUE(notices_.empty());
}

// A read-modify-write of one register, held: four programs each flip a bit
// of their own in port 1's control register, read and written back whole as
// `set` does. Run side by side they must end where the same flips end one
// after another; without the hold, one program's write undoes another's.
TEST_F(SharedModule, HeldReadModifyWritesOfOneRegisterLoseNoBit) {
  constexpr int kFlips = 151;  // odd: every bit ends set
  const int control = register_byte(kRegPortControl, 0);
  const int bits[4] = {field_mask(FieldId::port_disable), field_mask(FieldId::a_to_d_start),
                       field_mask(FieldId::a_to_d_abort), field_mask(FieldId::class_power_limit_enable)};
  auto flip = [control](AdapterControl& m, int bit) {
    const BusHold hold(m);
    write(m, control, read(m, control) ^ bit);
  };
  {
    auto alone = program();
    for (int bit : bits)
      for (int i = 0; i < kFlips; ++i) flip(*alone, bit);
  }
  const int in_sequence = read(*program(), control);
  EXPECT_EQ(in_sequence, bits[0] | bits[1] | bits[2] | bits[3]);
  write(*program(), control, 0);

  std::atomic<bool> go{false};
  std::vector<std::thread> programs;
  for (int bit : bits)
    programs.emplace_back([&, bit] {
      auto m = program();
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kFlips; ++i) flip(*m, bit);
    });
  go = true;
  for (std::thread& t : programs) t.join();
  EXPECT_EQ(read(*program(), control), in_sequence);
  EXPECT_TRUE(notices_.empty());
}

// Holds nest, and a transfer inside a hold sees what the hold's start read:
// the state file is read once a held step, not once a transfer.
TEST_F(SharedModule, AHeldStepReadsTheFileOnce) {
  auto a = program();
  const int control = register_byte(kRegPortControl, 2);
  {
    const BusHold outer(*a);
    {
      const BusHold inner(*a);
      write(*a, control, field_mask(FieldId::port_disable));
    }
    // The inner hold's end releases nothing: a file put in now is not seen.
    const std::string saved = state();
    put_state("noise\n");
    EXPECT_EQ(read(*a, control), field_mask(FieldId::port_disable));
    put_state(saved);
  }
  EXPECT_EQ(read(*program(), control), field_mask(FieldId::port_disable));
  EXPECT_TRUE(notices_.empty());
}

// A program reads the file again only when it is no longer the one it last
// read or wrote: its reads, between another program's writes, are what a
// program that reads the file afresh each time reads.
TEST_F(SharedModule, AProgramSeesWhatAFreshOneSees) {
  auto a = program();
  auto b = program();
  std::vector<int> controls;
  for (int port = 0; port < 4; ++port) {
    controls.push_back(register_byte(kRegPortControl, port));
    controls.push_back(register_byte(kRegFunction, port));
  }
  std::mt19937 random(7);
  for (int step = 0; step < 200; ++step) {
    AdapterControl& writer = random() % 2 ? *a : *b;
    const int reg = controls[random() % controls.size()];
    const int value = reg >= register_byte(kRegPortControl, 0) ? field_mask(FieldId::port_disable) * (random() % 2)
                                                                : 3 + 8 * static_cast<int>(random() % 2);
    write(writer, reg, value);
    auto fresh = program();
    for (int r : controls) {
      const int expected = read(*fresh, r);
      ASSERT_EQ(read(*a, r), expected) << "step " << step << ", register byte " << r;
      ASSERT_EQ(read(*b, r), expected) << "step " << step << ", register byte " << r;
    }
  }
  EXPECT_TRUE(notices_.empty());
}

struct DamagedCase {
  const char* what;
  std::function<std::string(const std::string& saved)> damage;
  const char* told;  // in the one notice
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? "(" + from + " not found)" : text.replace(at, from.size(), to);
}

// The word after `key ` in the first line that has it, replaced by `value`.
std::function<std::string(const std::string&)> with_value(std::string key, std::string value) {
  return [key, value](const std::string& saved) {
    const std::size_t at = saved.find(key + " ");
    if (at == std::string::npos) return "(" + key + " not found)";
    const std::size_t start = at + key.size() + 1;
    const std::size_t end = saved.find_first_of(" \n", start);
    std::string text = saved;
    return text.replace(start, end - start, value);
  };
}

class DamagedState : public SharedModule, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedState, StartsFromResetAndSaysSoOnce) {
  {
    auto a = program();
    write(*a, register_byte(kRegPortControl, 1), field_mask(FieldId::port_disable));
  }
  const std::string saved = state();
  ASSERT_NE(saved.find("qlm6610-simulated-module"), std::string::npos);
  const std::string damaged = GetParam().damage(saved);
  if (damaged == "RESIZE") {
    std::filesystem::resize_file(state_path(), 4ull << 30);  // sparse: costs no disk
  } else {
    ASSERT_NE(damaged[0], '(') << damaged;
    put_state(damaged);
  }

  auto a = program();
  auto b = program();
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 1)), 0);  // from reset
  EXPECT_EQ(read(*b, register_byte(kRegPortControl, 1)), 0);
  ASSERT_EQ(notices_.size(), 1u) << GetParam().what;
  EXPECT_NE(notices_[0].find(GetParam().told), std::string::npos) << notices_[0];
  EXPECT_NE(notices_[0].find("starts from reset"), std::string::npos) << notices_[0];
  EXPECT_NE(notices_[0].find(state_path().string()), std::string::npos) << notices_[0];
  // The module goes on as a working one, in a file of a state's size.
  write(*b, register_byte(kRegPortControl, 2), field_mask(FieldId::port_disable));
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 2)), field_mask(FieldId::port_disable));
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_LT(std::filesystem::file_size(state_path()), 4096u);
}

constexpr const char* kMostMs = "9223372036854775807";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedState,
    ::testing::Values(
        DamagedCase{"cut short", [](const std::string& s) { return s.substr(0, s.size() / 2); },
                    "damaged (cut short)"},
        DamagedCase{"noise", [](const std::string&) { return std::string("\x01\xff garbage\n", 11); },
                    "damaged (no format line)"},
        DamagedCase{"an older format",
                    [](const std::string&) {
                      return std::string(
                          "qlm6610-simulated-module 1\norigin_ms 5\nlast_ms 0\nglobal_control 0 test 0\nend\n");
                    },
                    "of another format (version 1)"},
        DamagedCase{"the format before the bench", with_value("qlm6610-simulated-module", "2"),
                    "of another format (version 2)"},
        DamagedCase{"a later format", with_value("qlm6610-simulated-module", "4"),
                    "of another format (version 4)"},
        DamagedCase{"a clock of no mode", with_value("clock", "9"), "damaged (clock)"},
        DamagedCase{"a bench that is no JSON",
                    [](const std::string& s) { return replaced(s, "bench {", "bench ["); }, "damaged (chip)"},
        DamagedCase{"a bench with a port 5",
                    [](const std::string& s) { return replaced(s, "\"4\":{", "\"5\":{"); }, "damaged (chip)"},
        DamagedCase{"a bit the chip never holds", with_value("global_control", "192"), "damaged (chip)"},
        DamagedCase{"last_ms below 0", with_value("last_ms", "-1"), "damaged (last_ms)"},
        DamagedCase{"last_ms thousands of years on", with_value("last_ms", "100000000000000"),
                    "damaged (last_ms)"},
        DamagedCase{"origin_ms below 0", with_value("origin_ms", "-5"), "damaged (origin_ms)"},
        DamagedCase{"origin_ms past any wall clock", with_value("origin_ms", kMostMs),
                    "damaged (origin_ms)"},
        DamagedCase{"a program started at the end of time", with_value("start_ms", kMostMs),
                    "damaged (chip)"},
        DamagedCase{"a program started before time", with_value("start_ms", "-9223372036854775808"),
                    "damaged (chip)"},
        DamagedCase{"a function done past the range", with_value("function_done_ms", "9223372036854775806"),
                    "damaged (chip)"},
        DamagedCase{"a number too long for 64 bits", with_value("measure_start_ms", "99999999999999999999"),
                    "damaged (chip)"},
        DamagedCase{"a state with 100 KiB after it",
                    [](const std::string& s) { return replaced(s, "end\n", std::string(100 * 1024, ' ') + "end\n"); },
                    "more than a state's"},
        DamagedCase{"a 4 GiB file", [](const std::string&) { return std::string("RESIZE"); },
                    "more than a state's"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A file just made (by a program that stopped before its first transfer) is
// a module not yet powered: nothing to say.
TEST_F(SharedModule, AnEmptyFileIsAFreshModuleSilently) {
  put_state("");
  auto a = program();
  EXPECT_EQ(read(*a, register_byte(kRegFunction, 0)), static_cast<int>(FunctionCode::kDiscovery1));
  EXPECT_TRUE(notices_.empty());
}

// The file's text comes back whole whatever its length against the limit.
class StateFileLength : public SharedModule, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StateFileLength, ReadGivesBackWhatReplaceWrote) {
  constexpr std::size_t kLimit = 10000;
  std::string error;
  const auto file = simulated::StateFile::open(state_path(), error);
  ASSERT_TRUE(file) << error;
  std::string text;
  for (std::size_t i = 0; i < GetParam(); ++i) text += static_cast<char>('a' + i % 26);
  const simulated::StateFile::Lock lock = file->lock();
  EXPECT_EQ(file->read(kLimit).kind, simulated::StateText::Kind::kAbsent);
  ASSERT_TRUE(file->replace(text, error)) << error;
  const simulated::StateText back = file->read(kLimit);
  if (GetParam() > kLimit) {
    EXPECT_EQ(back.kind, simulated::StateText::Kind::kTooLarge);
    EXPECT_TRUE(back.text.empty());
  } else {
    EXPECT_EQ(back.kind, simulated::StateText::Kind::kText);
    EXPECT_EQ(back.text, text);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StateFileLength,
                         ::testing::Values(0, 1, 780, 4095, 4096, 4097, 8192, 10000, 10001));

}  // namespace
}  // namespace qlm::test
