// The backend factory: which control the host gets, and options it refuses
// before any window opens.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "registered_backends.h"
#include "observing_adapter.h"
#include "printable_text.h"
#include "simulated_module.h"
#include "stream_text_output.h"

namespace qlm {
namespace {

TEST(BackendFactory, SimulateGivesTheSimulatedModuleWhateverTheBus) {
  BackendOptions options;
  // The simulated backend has no use for `bus`: the name set below matches nothing, yet a factory
  // must still come back.
  options.backend = &simulated_backend();
  options.bus = "no such bus";
  BackendChoice chosen = choose_backend(options);
  // Asserted, not expected, because calling an empty std::function throws; the error text then
  // shows why there was none.
  ASSERT_TRUE(chosen.factory) << chosen.error;
  // The cast looks at the object handed out itself, so a wrapper around the module would fail here
  // too.
  EXPECT_NE(dynamic_cast<SimulatedModule*>(chosen.factory().get()), nullptr);
}

TEST(BackendFactory, ABusThatNamesNothingIsRefusedWithOneLine) {
  BackendOptions options;
  // A root that does not exist keeps the result the same on every machine, whatever I2C buses the
  // host really has.
  options.linux_i2c.sysfs_root = "/nonexistent-qlm-sysfs";
  options.bus = "3";
  const BackendChoice chosen = choose_backend(options);
  EXPECT_FALSE(chosen.factory);
  EXPECT_NE(chosen.error.find("no I2C bus matches \"3\""), std::string::npos) << chosen.error;
  // The text carries no newline of its own, so whoever prints it can end the line and it stays one
  // line.
  EXPECT_EQ(chosen.error.find('\n'), std::string::npos) << chosen.error;
}

TEST(BackendFactory, TheLinuxBackendTellsItsNoticesToTheSinkOfTheOptions) {
  BackendOptions options;
  options.linux_i2c.sysfs_root = "/nonexistent-qlm-sysfs";
  std::vector<AdapterNotice> notices;
  // The sink holds `notices` by reference, so the vector is declared before `chosen` and outlives
  // it.
  options.notices = [&](const AdapterNotice& n) { notices.push_back(n); };
  BackendChoice chosen = choose_backend(options);
  ASSERT_TRUE(chosen.factory) << chosen.error;
  // Starts at -1 so that the 0 expected below can only come from the call and not from the initial
  // value.
  int32_t count = -1;
  std::string names;
  // The control is a temporary that is gone after this statement; what it found remains in
  // `count`, `names` and `notices`. The missing sysfs root gives an empty list and one diagnostic.
  chosen.factory()->ListFreeDevices(1, count, names);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, AdapterNotice::Kind::kDiagnostic);
  EXPECT_NE(notices[0].text.find("is the i2c-dev module loaded?"), std::string::npos);
}

// Through the factory, as --simulate-delay chooses it: the real wait.
TEST(BackendFactory, SimulateDelayPacesTheSimulatedModule) {
  BackendOptions options;
  options.backend = &simulated_backend();
  options.simulated_transfer_time = std::chrono::microseconds(2000);
  std::unique_ptr<AdapterControl> paced = choose_backend(options).factory();
  ASSERT_EQ(paced->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  // Each register is timed by itself, so a wait that came only with the first transfer would be
  // caught at 16 or 48.
  for (int16_t reg : {0, 16, 48}) {
    // No byte read is negative, so -1 shows when a read reports success without storing a value.
    int16_t data = -1;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    EXPECT_EQ(paced->MiscCommand(kMiscByteRead, 2, reg, data), 0);
    // Only the lower bound is checked: a busy machine may take longer than 2000 microseconds, but
    // a paced transfer cannot take less. The steady clock never steps back, so the difference is
    // reliable.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(2000)) << reg;
    EXPECT_GE(data, 0) << reg;
    EXPECT_LE(data, 255) << reg;
  }
}

TEST(BackendFactory, TheSimulatedModulesAddressAndClockAreTheOptions) {
  BackendOptions options;
  options.backend = &simulated_backend();
  options.simulated.chip_address = 5;
  uint64_t now_ms = 0;
  // The clock reads the local variable by reference, so `now_ms` has to outlive the control; being
  // declared first, it does.
  options.simulated.clock_ms = [&now_ms] { return now_ms; };
  const std::unique_ptr<AdapterControl> control = choose_backend(options).factory();
  ASSERT_EQ(control->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  int16_t data = 0;
  // MiscCommand takes the chip address shifted left by one. Address 1 becomes 2, where no chip
  // answers; the configured 5 becomes 10, which does.
  EXPECT_EQ(control->MiscCommand(kMiscByteRead, 1 << 1, 0, data), SimulatedModule::kNoAcknowledge);
  EXPECT_EQ(control->MiscCommand(kMiscByteRead, 5 << 1, 0, data), 0);
}

// What the programs get is the login's one module: a write through one
// control is read through another, as two programs see one real module;
// asked for a module of its own, each control has its own chip.
TEST(BackendFactory, TheSimulatedModulesOfTheFactoryAreOneUnlessAskedOtherwise) {
  for (const bool shared : {true, false}) {
    BackendOptions options;
    options.backend = &simulated_backend();
    options.simulated.chip_address = 7;  // a module of this test's own address
    options.simulated.shared = shared;
    // One choice makes both controls, so `shared` is the only thing that differs between the two
    // passes.
    const BackendChoice chosen = choose_backend(options);
    const std::unique_ptr<AdapterControl> a = chosen.factory();
    const std::unique_ptr<AdapterControl> b = chosen.factory();
    ASSERT_EQ(a->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
    ASSERT_EQ(b->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
    // The port index counts from 0, so 1 means port 2.
    const int16_t port2_control = register_byte(kRegPortControl, 1);
    int16_t data = field_mask(FieldId::port_disable);
    ASSERT_EQ(a->MiscCommand(kMiscByteWrite, 7 << 1, port2_control, data), 0);
    // `data` still holds the mask that was written. Without this reset, a read that stored nothing
    // would pass the shared case.
    data = -1;
    ASSERT_EQ(b->MiscCommand(kMiscByteRead, 7 << 1, port2_control, data), 0);
    // Shared, control b sees the bit that a wrote. Not shared, b has a chip of its own that was
    // never written, and its register reads 0.
    EXPECT_EQ(data, shared ? field_mask(FieldId::port_disable) : 0) << "shared " << shared;
  }
}

TEST(BackendFactory, TheListOfferedIsTheBackendsOwn) {
  BackendOptions options;
  options.backend = &simulated_backend();
  AdapterList listed = list_adapters(options, false);
  ASSERT_EQ(listed.adapters.size(), 1u) << listed.error;
  EXPECT_EQ(listed.adapters[0].name, SimulatedModule::kAdapterName);
  EXPECT_EQ(listed.adapters[0].node, "");
  EXPECT_FALSE(listed.adapters[0].usb);

  // The same options now go to the other backend; only the backend and its sysfs root change.
  options.backend = &linux_i2c_backend();
  options.linux_i2c.sysfs_root = "/nonexistent-qlm-sysfs";
  listed = list_adapters(options, true);
  // Finding no adapters is not an error as long as no bus was named: the list and the error are
  // both empty. Once `bus` is "3", the same empty system gives an error, because something asked
  // for is absent.
  EXPECT_TRUE(listed.adapters.empty());
  EXPECT_EQ(listed.error, "");
  options.bus = "3";
  listed = list_adapters(options, true);
  EXPECT_NE(listed.error.find("no I2C bus matches \"3\""), std::string::npos) << listed.error;
}

TEST(TraceChoice, TheChosenBackendIsWrappedInTheTraceWhenOneIsAsked) {
  std::ostringstream out;
  // The options hold a plain pointer to `text`, and `text` writes into `out`. Both are declared
  // before `control`, so they are destroyed after it.
  StreamTextOutput text(out, "the trace can no longer be written");
  BackendOptions options;
  options.backend = &simulated_backend();
  options.trace = &text;
  std::unique_ptr<AdapterControl> control = choose_backend(options).factory();
  int32_t count = 0;
  std::string names;
  control->ListFreeDevices(1, count, names);
  // The expected line is built from what the call returned, so the test checks that the trace
  // reports the real results without fixing the adapter's name here.
  EXPECT_EQ(out.str(), "ListFreeDevices mode=1 count=" + std::to_string(count) +
                           " names=" + quoted_text(names) + "\n");

  // `control` still wraps the trace at this point; the new choice replaces it while `text` is
  // alive.
  options.trace = nullptr;
  control = choose_backend(options).factory();
  control->ListFreeDevices(1, count, names);
  // Without a trace the control comes without the observing layer, not with one that writes
  // nowhere.
  EXPECT_EQ(dynamic_cast<ObservingAdapter*>(control.get()), nullptr);
}

}  // namespace
}  // namespace qlm
