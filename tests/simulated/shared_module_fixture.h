#pragma once
// Programs on one shared simulated module: each its own adapter on the state
// files of a folder of the test's own, on a wall clock the test may drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chip.h"
#include "simulated_module.h"

namespace qlm::test {

class SharedModule : public ::testing::Test {
 public:
  static constexpr int16_t kAddressValue = 2;  // the chip at 7-bit address 1


 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("qlm-shared-" + std::to_string(random()) + "-" + std::to_string(random()));
    ASSERT_TRUE(std::filesystem::create_directory(dir_)) << dir_;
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

 public:
  static int read(AdapterControl& m, int register_byte) {
    int16_t data = -1;
    EXPECT_EQ(m.MiscCommand(kMiscByteRead, kAddressValue, static_cast<int16_t>(register_byte), data), 0);
    return data;
  }
  static void write(AdapterControl& m, int register_byte, int value) {
    int16_t data = static_cast<int16_t>(value);
    EXPECT_EQ(m.MiscCommand(kMiscByteWrite, kAddressValue, static_cast<int16_t>(register_byte), data), 0);
  }

 protected:
  std::filesystem::path state_path() const { return dir_ / "simulated-module-1"; }
  void put_state(const std::string& text) {
    std::ofstream(state_path(), std::ios::trunc | std::ios::binary) << text;
  }
  std::string state() const {
    std::ifstream in(state_path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The number after "KEY " in the state file; -1 when it has none.
  long long state_number(const std::string& key) const {
    const std::string text = state();
    const std::size_t at = text.find("\n" + key + " ");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size() + 2));
  }

  std::filesystem::path dir_;
  std::vector<std::string> notices_;
};

}  // namespace qlm::test
