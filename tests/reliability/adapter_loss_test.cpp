// The adapter pulled while the panel runs, as a bench user meets it: the
// status line says so, every handler still returns, auto-read ticks make one
// attempt each instead of piling up, and closing still closes and unloads.
#include <gtest/gtest.h>

#include <sstream>

#include "adapter_host.h"
#include "counting_prompt.h"
#include "read_cycle.h"
#include "recording_adapter.h"
#include "simulated_module.h"

namespace qlm::reliability {
namespace {

using C = ControlId;

class AdapterLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unload_frmUSB();
    SimulatedModuleOptions options;
    options.clock_ms = [this] { return clock_ms; };
    sim = std::make_unique<SimulatedModule>(options);
    set_adapter_factory([this]() -> std::unique_ptr<AdapterControl> {
      return make_recording_adapter(*sim, log, [this](std::size_t n) {
        if (pull_at_call && n == *pull_at_call) sim->disappear();
      });
    });
  }
  void TearDown() override {
    unload_frmUSB();
    set_adapter_factory({});
  }

  // Load, pick "Semi-Auto" and switch auto read on: ticks run read cycles.
  void start_auto_reading() {
    form.Form_Load();
    ASSERT_EQ(form.controls().text(C::open_first_free_device_succcess), kFoundText);
    form.user_select(C::mode_list, 0, 1);
    form.mode_list_Click();
    form.auto_read_Click();
    ASSERT_EQ(form.auto_read_flag(), kTrue);
  }

  std::string status() const { return form.controls().text(C::open_first_free_device_succcess); }

  int count(const std::string& op) const {
    int n = 0;
    for (const RecordedCall& c : log) n += c.op == op;
    return n;
  }

  uint64_t clock_ms = 0;
  std::unique_ptr<SimulatedModule> sim;
  std::vector<RecordedCall> log;
  std::optional<std::size_t> pull_at_call;
  CountingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
};

TEST_F(AdapterLossTest, PulledMidCycleIsReportedAndLaterTicksTryOnceEach) {
  start_auto_reading();
  form.Timer1_Timer();  // a good tick first: the panel shows readings
  const std::string resistance = form.controls().text(C::resistance_raw, 2);
  ASSERT_FALSE(resistance.empty());

  log.clear();
  pull_at_call = 20;  // keep-alive + 19 reads of the cycle, then the adapter is gone
  form.Timer1_Timer();
  ASSERT_EQ(log.size(), 21u);
  EXPECT_TRUE(log.back().raised);
  EXPECT_TRUE(status().starts_with("Adapter error: ")) << status();
  EXPECT_NE(status().find("no longer connected"), std::string::npos) << status();
  // The cycle stopped where the adapter went: later fields keep the last reading.
  EXPECT_EQ(form.controls().text(C::resistance_raw, 2), resistance);

  for (int tick = 0; tick < 50; ++tick) {
    log.clear();
    form.Timer1_Timer();
    ASSERT_EQ(log.size(), 1u) << "tick " << tick;  // the keep-alive, which raises
    EXPECT_TRUE(log[0].raised);
    EXPECT_TRUE(status().starts_with("Adapter error: "));
  }
  // Said once on the error stream, not once per tick.
  const std::string lines = errors.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_EQ(form.auto_read_flag(), kTrue);
}

TEST_F(AdapterLossTest, EveryHandlerStillReturnsWithTheAdapterGone) {
  start_auto_reading();
  sim->disappear();
  form.auto_read_Click();  // off: Read enabled again
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_TRUE(form.controls().enabled(C::read_from_device_register_0));

  log.clear();
  form.read_from_device_register_0_Click();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_TRUE(status().starts_with("Adapter error: "));

  form.user_select(C::mode_list, 0, 2);
  form.mode_list_Click();
  EXPECT_EQ(prompt.shown, 2);
  EXPECT_TRUE(form.controls().enabled(C::function_combo_box, 3));  // the pick's enabling still applies
  EXPECT_TRUE(form.controls().enabled(C::auto_read));

  log.clear();
  form.write_to_register_01_Click();
  form.write_to_register_11_Click(1);
  form.write_to_register_1111_Click();
  EXPECT_EQ(log.size(), 3u);  // one attempt each
  for (const RecordedCall& c : log) EXPECT_TRUE(c.raised);

  form.user_select(C::I2CAddress, 0, 30);
  form.I2CAddress_Click();
  EXPECT_EQ(form.bus_address_value(), 62);
}

TEST_F(AdapterLossTest, PluggedInAgainTheTicksGoOnWithoutRaising) {
  start_auto_reading();
  sim->disappear();
  form.Timer1_Timer();
  ASSERT_TRUE(status().starts_with("Adapter error: "));
  sim->reappear();  // the next call opens it again
  for (int tick = 0; tick < 5; ++tick) {
    log.clear();
    form.Timer1_Timer();
    EXPECT_EQ(log.size(), 1u + kReadsPerCycle);
    for (const RecordedCall& c : log) EXPECT_FALSE(c.raised);
  }
  // Back for good: the chip's values, and the open outcome on the status line.
  EXPECT_EQ(status(), "USB to I2C interface found");
  EXPECT_EQ(form.controls().text(ControlId::chip_id), "2");
  EXPECT_EQ(form.controls().text(ControlId::chip_revision), "1");
}

TEST_F(AdapterLossTest, ClosingWithTheAdapterGoneStillUnloadsTheHost) {
  start_auto_reading();
  log.clear();
  pull_at_call = 3;
  form.Timer1_Timer();
  ASSERT_TRUE(log.back().raised);
  log.clear();
  EXPECT_NO_THROW(form.Form_Unload());
  EXPECT_EQ(count("CloseDevices"), 1);
  EXPECT_TRUE(log.back().raised);
  EXPECT_FALSE(frmUSB_exists());
}

TEST_F(AdapterLossTest, ClosingAfterALoadThatFoundNothingStillCloses) {
  sim->disappear();
  form.Form_Load();
  EXPECT_TRUE(status().starts_with("Adapter error: ")) << status();
  EXPECT_EQ(form.bus_address_value(), 2);
  log.clear();
  sim->reappear();
  EXPECT_NO_THROW(form.Form_Unload());
  EXPECT_EQ(count("CloseDevices"), 1);
  EXPECT_FALSE(frmUSB_exists());
}

// A load whose open raised opened nothing, like one that found no adapter, so
// no mode may be picked: every pick would fail against the unopened adapter.
TEST_F(AdapterLossTest, LoadThatRaisedLeavesNoModeToPick) {
  sim->disappear();
  form.Form_Load();
  ASSERT_TRUE(status().starts_with("Adapter error: ")) << status();
  EXPECT_FALSE(form.controls().enabled(C::mode_list));
}

}  // namespace
}  // namespace qlm::reliability
