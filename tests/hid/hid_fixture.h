#pragma once
// One emulated bridge (CP2112 or MCP2221) with a chip at 0x05, the HID
// backend over it, a clock the test moves, and the notices the backend gave.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adapter_notice.h"
#include "chip_bus.h"
#include "cp2112_model.h"
#include "emulated_hid.h"
#include "hid_adapter.h"
#include "mcp2221_model.h"

namespace qlm::test {

enum class Bridge { kCp2112, kMcp2221 };

inline void PrintTo(Bridge b, std::ostream* os) { *os << (b == Bridge::kCp2112 ? "CP2112" : "MCP2221"); }
inline std::string bridge_label(Bridge b) { return b == Bridge::kCp2112 ? "CP2112" : "MCP2221"; }

inline std::unique_ptr<emu::BridgeModel> make_model(Bridge b, emu::ChipBus& bus) {
  if (b == Bridge::kCp2112) return std::make_unique<emu::Cp2112Model>(bus);
  return std::make_unique<emu::Mcp2221Model>(bus);
}

// Stands still unless moved; `step` moves it on each reading (for the
// backend's time budgets).
struct TestClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::chrono::milliseconds step{0};
  hid::Clock clock() {
    return [this] {
      now += step;
      return now;
    };
  }
};

constexpr int kChip = 0x05;
constexpr int16_t kChipAddress = kChip << 1;  // the bus address value

class BridgeTest {
 protected:
  explicit BridgeTest(Bridge kind) : kind_(kind), model_(make_model(kind, bus_)) {
    bus_.add_chip(kChip);
    bench_.add("bridge", *model_, "emu:" + bridge_label(kind), "SN01");
  }

  HidSettings settings() {
    HidSettings s;
    s.notices = [this](const AdapterNotice& n) { notices_.push_back(n); };
    s.timing.clock = clock_.clock();
    return s;
  }

  std::unique_ptr<AdapterControl> make_link(const std::string& bridge = {}) {
    HidSettings s = settings();
    s.bridge = bridge;
    return make_hid_adapter(s, bench_.system());
  }

  std::string listed(AdapterControl& a) {
    int32_t count = 0;
    std::string names;
    a.ListFreeDevices(1, count, names);
    return names;
  }

  // The backend with the bridge open.
  void open() {
    link_ = make_link();
    const std::string names = listed(*link_);
    ASSERT_EQ(link_->OpenDeviceByName(names), 0) << names;
    notices_.clear();
  }

  int16_t read(int16_t reg, int16_t& data, int16_t address = kChipAddress) {
    return link_->MiscCommand(kMiscByteRead, address, reg, data);
  }
  int16_t write(int16_t reg, int16_t data, int16_t address = kChipAddress) {
    return link_->MiscCommand(kMiscByteWrite, address, reg, data);
  }

  int notices_of(AdapterNotice::Kind kind) const {
    int n = 0;
    for (const AdapterNotice& x : notices_) n += x.kind == kind;
    return n;
  }

  const AdapterNotice* first_of(AdapterNotice::Kind kind) const {
    for (const AdapterNotice& x : notices_)
      if (x.kind == kind) return &x;
    return nullptr;
  }

  Bridge kind_;
  emu::ChipBus bus_;
  std::unique_ptr<emu::BridgeModel> model_;
  EmulatedBench bench_;
  TestClock clock_;
  std::vector<AdapterNotice> notices_;
  std::unique_ptr<AdapterControl> link_;
};

// A BridgeTest for each bridge in turn.
class EachBridge : public BridgeTest, public ::testing::TestWithParam<Bridge> {
 protected:
  EachBridge() : BridgeTest(GetParam()) {}
};

}  // namespace qlm::test
