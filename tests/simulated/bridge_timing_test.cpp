// The slow bridge's timing over the simulated module: which calls wait, for
// how long, and that the answers stay the module's own.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "adapter_error.h"
#include "bridge_timing.h"
#include "simulated_module.h"

namespace qlm {
namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

// `module` lets a test reach the simulation behind the timing wrapper and is valid only while
// `control` lives.
struct Paced {
  SimulatedModule* module = nullptr;  // owned by `control`
  std::unique_ptr<AdapterControl> control;
  std::vector<steady_clock::time_point> waits;
  std::vector<steady_clock::time_point> handed_in;
};

// The injected wait records the deadline and returns at once, so no test really sleeps. The
// callback keeps a raw pointer to the Paced, which therefore lives on the heap and keeps its
// address when the owner is returned.
std::unique_ptr<Paced> paced(microseconds per_transfer) {
  auto p = std::make_unique<Paced>();
  auto module = std::make_unique<SimulatedModule>();
  // Taken before the move below empties the local pointer.
  p->module = module.get();
  Paced* raw = p.get();
  p->control = with_bridge_timing(std::move(module), per_transfer,
                                  [raw](steady_clock::time_point t) { raw->waits.push_back(t); });
  return p;
}

// Setup calls are checked first to leave no waits; then one of each kind of bus transfer is made
// between two clock readings that bound the deadlines.
TEST(BridgeTiming, EveryBusTransferWaitsAndNothingElseDoes) {
  auto p = paced(microseconds(3000));
  AdapterControl& c = *p->control;
  int32_t count = 0;
  std::string names;
  c.ListFreeDevices(1, count, names);
  ASSERT_EQ(c.OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = 0;
  EXPECT_EQ(c.MiscCommand(kMiscEepromSupply, 1, 0, data), 0);
  EXPECT_EQ(c.PostWriteStatus(), SimulatedModule::kNoAcknowledge);
  EXPECT_TRUE(p->waits.empty()) << "no bus transfer yet";

  const steady_clock::time_point before = steady_clock::now();
  EXPECT_EQ(c.MiscCommand(kMiscByteRead, 2, 16, data), 0);  // a register
  data = 0;
  EXPECT_EQ(c.MiscCommand(kMiscByteWrite, 2, 16, data), 0);
  // A missing acknowledge comes back as a status, not as an exception, so this transfer still
  // counts as a wait.
  EXPECT_EQ(c.MiscCommand(kMiscByteRead, 1, 0, data), SimulatedModule::kNoAcknowledge);  // keep-alive
  int16_t word = 0;
  c.SMBusReadWord(0, word, kSmbusTarget);
  c.SMBusWriteWord(0, 0, kSmbusTarget);
  std::vector<uint8_t> block(kBlockBufferSize);
  int16_t length = 0;
  c.SMBusReadBlock(0, block, length, kSmbusTarget);
  c.SMBusWriteBlock(0, block, 1, kSmbusTarget);
  const steady_clock::time_point after = steady_clock::now();
  c.CloseDevices();

  // Three byte commands and four SMBus calls.
  ASSERT_EQ(p->waits.size(), 7u);
  for (steady_clock::time_point until : p->waits) {
    // Each wait ends the per-transfer time after its own call was handed in.
    EXPECT_GE(until, before + microseconds(3000));
    // This bound holds because the recorder does not sleep: with real waits in between, `after`
    // would be later and the check looser.
    EXPECT_LE(until, after + microseconds(3000));
  }
  for (std::size_t i = 1; i < p->waits.size(); ++i) EXPECT_GE(p->waits[i], p->waits[i - 1]);
}

// Once the module has disappeared the call throws, and the exception must pass through the wrapper
// without a deadline being recorded first.
TEST(BridgeTiming, ARaisedErrorDoesNotWait) {
  auto p = paced(microseconds(3000));
  ASSERT_EQ(p->control->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  p->module->disappear();
  int16_t data = 0;
  EXPECT_THROW(p->control->MiscCommand(kMiscByteRead, 2, 16, data), AdapterError);
  EXPECT_TRUE(p->waits.empty());
}

TEST(BridgeTiming, ZeroLeavesTheModuleUnwrapped) {
  auto module = std::make_unique<SimulatedModule>();
  AdapterControl* raw = module.get();
  // The same pointer comes back, so a zero time adds no layer at all.
  EXPECT_EQ(with_bridge_timing(std::move(module), microseconds(0)).get(), raw);
}

}  // namespace
}  // namespace qlm
