// The login's simulated module: two modules on one state file are one chip,
// as two programs on one real module are; the file's lock keeps concurrent
// transfers whole; a damaged or older file starts the module from reset,
// said once; the module's time is the wall clock since it was powered.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "chip.h"
#include "simulated_module.h"
#include "state_file.h"

namespace qlm::test {
namespace {

constexpr int16_t kAddressValue = 2;  // the chip at 7-bit address 1

class SharedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlm-shared-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // One program's view of the module: its own adapter, the shared file.
  std::unique_ptr<SimulatedModule> program(int64_t* wall_ms = nullptr) {
    SharedChipStoreOptions options;
    options.directory = dir_.string();
    options.notices = [this](const AdapterNotice& n) { notices_.push_back(n.text); };
    if (wall_ms) options.wall_ms = [wall_ms] { return static_cast<uint64_t>(*wall_ms); };
    auto module = std::make_unique<SimulatedModule>(SimulatedModuleOptions{},
                                                    make_shared_chip_store(std::move(options)));
    EXPECT_EQ(module->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
    return module;
  }
  static int read(SimulatedModule& m, int register_byte) {
    int16_t data = -1;
    EXPECT_EQ(m.MiscCommand(kMiscByteRead, kAddressValue, static_cast<int16_t>(register_byte), data), 0);
    return data;
  }
  static void write(SimulatedModule& m, int register_byte, int value) {
    int16_t data = static_cast<int16_t>(value);
    EXPECT_EQ(m.MiscCommand(kMiscByteWrite, kAddressValue, static_cast<int16_t>(register_byte), data), 0);
  }
  std::filesystem::path state_path() const { return dir_ / "simulated-module-1"; }
  void put_state(const std::string& text) { std::ofstream(state_path(), std::ios::trunc) << text; }

  std::filesystem::path dir_;
  std::vector<std::string> notices_;
};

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
  // A clock set back by hand does not take the module back in time.
  const int status = read(*a, register_byte(kRegDetectStatus, 0));
  wall -= 40'000;
  EXPECT_EQ(read(*b, register_byte(kRegDetectStatus, 0)), status);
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

struct DamagedCase {
  const char* what;
  std::string text;
};

class DamagedState : public SharedModule, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedState, StartsFromResetAndSaysSoOnce) {
  {
    auto a = program();
    write(*a, register_byte(kRegPortControl, 1), field_mask(FieldId::port_disable));
  }
  std::string saved;
  {
    std::ifstream in(state_path());
    std::stringstream all;
    all << in.rdbuf();
    saved = all.str();
  }
  ASSERT_FALSE(saved.empty());
  const std::string& damage = GetParam().text;
  put_state(damage == "TRUNCATE" ? saved.substr(0, saved.size() / 2) : damage);

  auto a = program();
  auto b = program();
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 1)), 0);  // from reset
  EXPECT_EQ(read(*b, register_byte(kRegPortControl, 1)), 0);
  ASSERT_EQ(notices_.size(), 1u) << GetParam().what;
  EXPECT_NE(notices_[0].find("damaged or of an older format"), std::string::npos) << notices_[0];
  EXPECT_NE(notices_[0].find(state_path().string()), std::string::npos) << notices_[0];
  // The module goes on as a working one.
  write(*b, register_byte(kRegPortControl, 2), field_mask(FieldId::port_disable));
  EXPECT_EQ(read(*a, register_byte(kRegPortControl, 2)), field_mask(FieldId::port_disable));
  EXPECT_EQ(notices_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedState,
    ::testing::Values(DamagedCase{"cut short", "TRUNCATE"},
                      DamagedCase{"noise", std::string("\x01\xff garbage\n", 11)},
                      DamagedCase{"an older format", "qlm6610-simulated-module 0\norigin_ms 5\nend\n"},
                      DamagedCase{"a bit the chip never holds",
                                  "qlm6610-simulated-module 1\norigin_ms 5\nlast_ms 0\n"
                                  "global_control 192 test 0\nend\n"}),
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

// A folder that others could enter is not where the module lives: the
// program says why and gets a module of its own.
TEST_F(SharedModule, AFolderOpenToOthersIsRefusedAndTheProgramGoesOnAlone) {
  const std::filesystem::path runtime = dir_ / "runtime";
  std::filesystem::create_directories(runtime / "qlm6610");
  std::filesystem::permissions(runtime / "qlm6610", std::filesystem::perms::all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string error;
  EXPECT_FALSE(simulated::state_directory(error).has_value());
  EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;

  std::vector<std::string> told;
  SimulatedModuleOptions options;
  options.notices = [&](const AdapterNotice& n) { told.push_back(n.text); };
  std::unique_ptr<AdapterControl> alone = make_simulated_module(options);
  ASSERT_EQ(alone->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = -1;
  EXPECT_EQ(alone->MiscCommand(kMiscByteRead, kAddressValue, register_byte(kRegFunction, 0), data), 0);
  EXPECT_EQ(data, static_cast<int>(FunctionCode::kDiscovery1));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("a module of its own"), std::string::npos) << told[0];
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SharedModule, TheLoginFolderIsMadePrivateWhenMissing) {
  const std::filesystem::path runtime = dir_ / "not-yet";
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string error;
  const auto dir = simulated::state_directory(error);
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_TRUE(dir.has_value()) << error;
  EXPECT_EQ(*dir, runtime / "qlm6610");
  EXPECT_EQ(std::filesystem::status(*dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// The file's text comes back whole whatever its length against the read
// buffer (a state is under a page, a damaged file may be anything).
class StateFileLength : public SharedModule, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StateFileLength, ReadGivesBackWhatReplaceWrote) {
  std::string error;
  const auto file = simulated::StateFile::open(state_path(), error);
  ASSERT_TRUE(file) << error;
  std::string text;
  for (std::size_t i = 0; i < GetParam(); ++i) text += static_cast<char>('a' + i % 26);
  const simulated::StateFile::Lock lock = file->lock();
  ASSERT_TRUE(file->replace(text));
  EXPECT_EQ(file->read(), text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StateFileLength, ::testing::Values(0, 1, 780, 4095, 4096, 4097, 8192, 10000));

}  // namespace
}  // namespace qlm::test
