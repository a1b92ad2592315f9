// Listeners hear what the panel did: read cycles with their reading, writes
// with the value sent, mode picks and adapter errors, in the order they
// happened.
#include <string>
#include <vector>

#include "panel_fixture.h"

namespace qlm::test {
namespace {

// Each call becomes one string in a single list, so that comparing the list with an expected one
// checks order, number and arguments at once.
class RecordingListener : public PanelListener {
 public:
  void read_cycle_completed(const Reading& r) override {
    events.push_back("read " + std::to_string(r.bus_address) + " chip_id " +
                     std::to_string(decode(r)[FieldId::chip_id]) + " failed " + std::to_string(r.failed_count()));
  }
  void register_written(int16_t reg, int16_t value, int16_t status) override {
    events.push_back("write " + std::to_string(reg) + "=" + std::to_string(value) + " status " +
                     std::to_string(status));
  }
  void mode_picked(int mode) override { events.push_back("mode " + std::to_string(mode)); }
  void adapter_error(const std::string& message) override { events.push_back("error " + message); }
  std::vector<std::string> events;
};

class ListenerTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // Registered before any test loads the form, so whatever setup triggers is recorded too; a
    // test that wants only later events clears the list.
    form.add_listener(listener);
  }
  RecordingListener listener;
};

TEST_F(ListenerTest, AModePickIsHeardBeforeItsReadCycle) {
  // The pick's own read cycle brings this value back as chip_id 2. The 2 after "read" is the bus
  // address, twice the 7-bit address 1.
  fake.registers[0] = 0x02;
  form.Form_Load();
  pick_mode(1);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"mode 1", "read 2 chip_id 2 failed 0"}));
}

TEST_F(ListenerTest, WritesCarryRegisterByteValueAndStatus) {
  load_and_pick(1);
  listener.events.clear();
  form.user_set_checked(ControlId::port_enable, 2, true);
  form.write_to_register_11_Click(2);
  // Set between the two writes, so the first reports 0 and the second 9: a write that fails is
  // still reported, with its status.
  fake.transfer_status = 9;
  form.user_set_checked(ControlId::tsd_fault, 0, true);
  form.write_to_register_01_Click();
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"write 26=16 status 0", "write 8=32 status 9"}));
}

TEST_F(ListenerTest, ACycleCutShortIsHeardAsAnErrorNotAsAReading) {
  load_and_pick(1);
  listener.events.clear();
  // Address 5 shows up as bus address 10 in the reading.
  pick_address(5);
  form.read_from_device_register_0_Click();
  // Counted from the calls already made, since setup and the first read have used some; the error
  // then falls inside the second cycle, which must give no "read" event.
  fake.raise_at_misc = fake.misc_calls + 20;
  fake.raise_text = "gone";
  form.read_from_device_register_0_Click();
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"read 10 chip_id 0 failed 0", "error Adapter error: gone"}));
}

TEST_F(ListenerTest, ARemovedListenerHearsNothing) {
  form.remove_listener(listener);
  load_and_pick(1);
  form.read_from_device_register_0_Click();
  EXPECT_TRUE(listener.events.empty());
}

// A listener that leaves from inside its call, taking another with it: the
// panel's loop over its listeners must survive the change, and the one taken
// away before its turn hears nothing more. Each case is one of the panel's
// four calls to its listeners.
class LeavingListener : public RecordingListener {
 public:
  LeavingListener(Form1& form, PanelListener& also) : form_(form), also_(also) {}
  void leave() {
    form_.remove_listener(*this);
    form_.remove_listener(also_);
  }
  // Records first and leaves second, so the event that triggered the removal is itself counted.
  void read_cycle_completed(const Reading& r) override { RecordingListener::read_cycle_completed(r), leave(); }
  void register_written(int16_t reg, int16_t value, int16_t status) override {
    RecordingListener::register_written(reg, value, status), leave();
  }
  void mode_picked(int mode) override { RecordingListener::mode_picked(mode), leave(); }
  void adapter_error(const std::string& message) override { RecordingListener::adapter_error(message), leave(); }

 private:
  Form1& form_;
  PanelListener& also_;
};

// Within this unnamed namespace the name hides the fake adapter's Call record, which the fixture
// uses.
enum class Call { mode_picked, read_cycle_completed, register_written, adapter_error };

struct LeavingCase {
  const char* name;
  Call call;
};

// PanelTest already brings in the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ListenerLeavingTest : public PanelTest, public ::testing::WithParamInterface<LeavingCase> {
 protected:
  // Runs before the listeners are added, so the pick made here is not heard by them.
  void bring_to_the_call() {
    if (GetParam().call == Call::mode_picked)
      form.Form_Load();
    else
      load_and_pick(1);
  }
  void make_the_call() {
    switch (GetParam().call) {
      // A pick also runs a read cycle, so a count of one event shows that the listener was gone
      // before the reading came.
      case Call::mode_picked: return pick_mode(1);
      case Call::read_cycle_completed: return form.read_from_device_register_0_Click();
      case Call::register_written: return form.write_to_register_01_Click();
      case Call::adapter_error:
        // Taken from the current count each time, so the error can be raised again on the second
        // round.
        fake.raise_at_misc = fake.misc_calls;
        fake.raise_text = "gone";
        return form.read_from_device_register_0_Click();
    }
  }
};

TEST_P(ListenerLeavingTest, OneRemovedDuringTheCallIsNotCalledAfterward) {
  bring_to_the_call();
  RecordingListener later;
  LeavingListener leaving(form, later);
  // Added ahead of the other one, so that its removal happens while the other's turn is still to
  // come.
  form.add_listener(leaving);
  form.add_listener(later);
  make_the_call();
  EXPECT_EQ(leaving.events.size(), 1u);
  EXPECT_TRUE(later.events.empty()) << later.events.front();
  make_the_call();  // neither is listening any more
  EXPECT_EQ(leaving.events.size(), 1u);
  EXPECT_TRUE(later.events.empty());
}

// The last argument turns each case's name into the test's suffix; gtest needs these unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EachCall, ListenerLeavingTest,
                         ::testing::Values(LeavingCase{"ModePicked", Call::mode_picked},
                                           LeavingCase{"ReadCycleCompleted", Call::read_cycle_completed},
                                           LeavingCase{"RegisterWritten", Call::register_written},
                                           LeavingCase{"AdapterError", Call::adapter_error}),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlm::test
