// The event timeline of a session on the simulated module: port 1 switched
// off by a write and on again, port 4's overload, an adapter error.
#include <gtest/gtest.h>

#include <memory>

#include "adapter_host.h"
#include "recording_prompt.h"
#include "observing_adapter.h"
#include "simulated_module.h"
#include "telemetry_recorder.h"

namespace qlm::test {
namespace {

using C = ControlId;

class SimulatedTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unload_frmUSB();
    set_adapter_factory([this] { return std::make_unique<ObservingAdapter>(module, [](const AdapterCall&) {}); });
    form.add_listener(recorder);
    form.Form_Load();
  }
  void TearDown() override {
    form.remove_listener(recorder);
    form.Form_Unload();
    set_adapter_factory({});
  }
  // One second later, one read (as auto read does).
  void tick_and_read(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) {
      clock_ms += 1000;
      form.read_from_device_register_0_Click();
    }
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < recorder.timeline().size(); ++i) {
      const TimelineRow& row = recorder.timeline()[i];
      out.push_back((row.port ? std::to_string(row.port) + ": " : std::string()) + row.text);
    }
    return out;
  }

  uint64_t clock_ms = 0;
  SimulatedModule module{[this] {
    SimulatedModuleOptions o;
    o.clock_ms = [this] { return clock_ms; };
    return o;
  }()};
  RecordingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  TelemetryRecorder recorder{form.controls()};
};

TEST_F(SimulatedTimelineTest, PortOneOffAndOnAgainPortFourOverloadedAndAnAdapterError) {
  clock_ms = 500;  // the ports are detecting
  form.user_select(C::mode_list, 0, kModePowerManagement);
  form.mode_list_Click();
  tick_and_read(3);  // up to 3.5 s: every port has settled

  form.user_set_checked(C::port_enable, 0, true);  // "Port Disable" of port 1
  form.write_to_register_11_Click(0);
  tick_and_read();
  form.user_set_checked(C::port_enable, 0, false);
  form.write_to_register_11_Click(0);
  clock_ms += 500;  // the read half a second after the enable finds the port detecting
  form.read_from_device_register_0_Click();
  tick_and_read(2);

  module.raise_at_transfer(10);
  tick_and_read();
  tick_and_read();

  const std::string arrow = " \u2192 ";
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "Mode: Power Management",
                        // 1.5 s: port 1 powered; port 4 was, for a moment, and is
                        // shut off for its overload.
                        "1: Detection status: Searching" + arrow + "Power On",
                        "1: Class: Class 0" + arrow + "Class 2",
                        "4: Detection status: Searching" + arrow + "Fault",
                        "4: Class: Class 0" + arrow + "Class 3",
                        "4: Fault: None" + arrow + "Overload",
                        "4: Port fault: 0" + arrow + "1",
                        // 2.5 s: port 3's legacy device powered.
                        "3: Detection status: Searching" + arrow + "Power On",
                        "1: Write to register 0011: 0x10",
                        "1: Detection status: Power On" + arrow + "Disable",
                        "1: Class: Class 2" + arrow + "Class 0",
                        "1: Write to register 0011: 0x00",
                        "1: Detection status: Disable" + arrow + "Searching",
                        "1: Detection status: Searching" + arrow + "Power On",
                        "1: Class: Class 0" + arrow + "Class 2",
                        "Adapter error: Simulated QLM6610 EVM: I2C byte read of register byte 27 at "
                        "address value 2 failed (injected fault)",
                    }));
  // The cycle cut short adds no sample; the one after it does.
  EXPECT_EQ(recorder.history().size(), 1u + 3 + 1 + 1 + 2 + 1);
}

}  // namespace
}  // namespace qlm::test
