// The panel's handlers on a thread of their own: the same adapter calls in
// the same order as on the window's thread, what the owner gets back, writes
// and ticks behind a cycle in progress, and the close. The test's own thread
// plays the window's: it runs what the panel's thread sends, and waits on
// conditions with a deadline, never on a sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "fake_host_test.h"
#include "form1.h"
#include "observing_adapter.h"
#include "panel_thread.h"
#include "recording_prompt.h"

namespace qlm::test {
namespace {

using C = ControlId;
using namespace std::chrono_literals;

// The window's thread: what the panel's thread posts, run here in order.
class Owner {
 public:
  PanelThread::Post post() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
      }
      wake_.notify_all();
    };
  }

  // Runs posted work until `done` holds; false if it does not within the deadline.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, end, [this] { return !work_.empty(); })) return false;
      std::function<void()> work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
    }
    return true;
  }

  // Waits until the panel's thread has sent something, without running it.
  bool wait_for_work(std::chrono::seconds deadline = 20s) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, deadline, [this] { return !work_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
};

// What the listeners heard, with the controls they could read at the time.
class Heard final : public PanelListener {
 public:
  explicit Heard(const PanelObservable& panel) : panel_(panel) {}
  void read_cycle_completed(const Reading& r) override {
    std::ostringstream line;
    line << "cycle failed=" << r.failed_count();
    for (const ControlInfo& info : all_controls())
      for (int e = 0; e < info.count; ++e) line << '|' << panel_.controls().text(info.id, e);
    add(line.str());
  }
  void register_written(int16_t reg, int16_t value, int16_t status) override {
    add("write " + std::to_string(reg) + "=" + std::to_string(value) + " -> " +
        std::to_string(status));
  }
  void mode_picked(int mode) override { add("mode " + std::to_string(mode)); }
  void adapter_error(const std::string& message) override { add("error " + message); }

  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
  int cycles = 0;

 private:
  void add(std::string line) {
    if (line.starts_with("cycle")) ++cycles;
    lines.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
  const PanelObservable& panel_;
};

// Everything the controls show, to compare two panels.
std::string all_texts(const ControlModel& model) {
  std::string out;
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) {
      const ControlState& s = model.state(info.id, e);
      out += s.text + '/' + std::to_string(s.checked) + '/' + std::to_string(s.selected) + '/' +
             (s.enabled ? "1" : "0") + '|';
    }
  return out;
}

// One session of user events, told to whichever runs the handlers.
struct Session {
  std::function<void(std::function<void(Form1&)>)> event;
  std::function<void()> tick;
};

void user_session(const Session& s) {
  auto pick_mode = [&](int mode) {
    s.event([mode](Form1& f) {
      f.user_select(C::mode_list, 0, mode);
      f.mode_list_Click();
    });
  };
  pick_mode(2);
  s.event([](Form1& f) { f.auto_read_Click(); });
  s.tick();
  s.event([](Form1& f) { f.user_set_checked(C::port_enable, 1, true); });
  s.event([](Form1& f) { f.write_to_register_11_Click(1); });
  s.tick();
  pick_mode(1);  // the prompt ticks while its box is up (auto read is still on)
  s.event([](Form1& f) {
    f.user_select(C::I2CAddress, 0, 2);
    f.I2CAddress_Click();
  });
  s.event([](Form1& f) { f.read_from_device_register_0_Click(); });
  s.tick();
  s.event([](Form1& f) { f.write_to_register_01_Click(); });
  pick_mode(0);
  s.tick();
}

class PanelThreadTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    // Something to show: a powered class-2 port 1 and a searching port 2.
    fake.registers[0] = 0x12;
    fake.registers[32] = 0x52;
    fake.registers[40] = 0x06;
    fake.registers[41] = 0x01;
    fake.registers[64] = 0xE8;
    fake.registers[72] = 0x83;
    fake.registers[65] = 0x10;
  }

  std::ostringstream errors;
};

TEST_F(PanelThreadTest, TheSameCallsAndTheSameDisplayAsOnTheWindowsThread) {
  // On the caller's thread, as the window ran the handlers before.
  RecordingPrompt direct_prompt;
  Form1 direct(direct_prompt, errors);
  Heard direct_heard(direct);
  direct.add_listener(direct_heard);
  int boxes = 0;
  direct_prompt.on_show = [&](std::string_view) {
    if (++boxes == 2) direct.Timer1_Timer();
  };
  direct.Form_Load();
  user_session({[&](auto handler) { handler(direct); }, [&] { direct.Timer1_Timer(); }});
  direct.Form_Unload();
  const std::vector<Call> direct_calls = fake.calls;
  const std::string direct_shown = all_texts(direct.controls());

  fake.calls.clear();
  unload_frmUSB();
  Owner owner;
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  Heard heard(thread);
  thread.add_listener(heard);
  boxes = 0;
  owner_prompt.on_show = [&](std::string_view) {
    if (++boxes != 2) return;
    // A tick while the box is up runs at once, with its cycle.
    const int before = heard.cycles;
    thread.post_tick();
    EXPECT_TRUE(owner.pump_until([&] { return heard.cycles == before + 1; }));
  };
  form.Form_Load();
  thread.start(owner.post());
  // Each event once the one before has run: no tick waits behind another.
  auto settle = [&] {
    bool done = false;
    thread.when_done([&] { done = true; });
    ASSERT_TRUE(owner.pump_until([&] { return done; }));
  };
  user_session({[&](auto handler) {
                  thread.post(handler);
                  settle();
                },
                [&] {
                  thread.post_tick();
                  settle();
                }});
  bool closed = false;
  thread.close([&] { closed = true; });
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));

  EXPECT_EQ(fake.calls, direct_calls);
  EXPECT_EQ(heard.lines, direct_heard.lines);
  EXPECT_EQ(all_texts(thread.controls()), direct_shown);
  EXPECT_EQ(owner_prompt.messages, direct_prompt.messages);
  for (std::thread::id id : heard.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_GE(heard.cycles, 6);
}

// Holds the n-th byte read of the chip (address value 2) until released, and
// tells the owner when it holds it.
class Gate {
 public:
  Gate(int at, Owner& owner) : at_(at), wake_owner_(owner.post()) {}
  void before(const AdapterCall& call) {
    if (call.operation != AdapterOperation::kMiscCommand || call.code != kMiscByteRead ||
        call.address != 2)
      return;
    std::unique_lock lock(mutex_);
    if (++reads_ != at_) return;
    reached_ = true;
    wake_owner_([] {});
    wake_.wait(lock, [this] { return open_; });
  }
  bool reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  int at_;
  PanelThread::Post wake_owner_;
  int reads_ = 0;
  bool reached_ = false;
  bool open_ = false;
};

TEST_F(PanelThreadTest, AWriteAndTicksDuringACycleWaitBehindItAndTheCloseWaitsForIt) {
  Owner owner;
  Gate gate(51 + 20, owner);  // the 20th read of the cycle after the mode pick's
  set_adapter_factory([&]() -> std::unique_ptr<AdapterControl> {
    return std::make_unique<ObservingAdapter>(
        fake, [](const AdapterCall&) {}, [&](const AdapterCall& c) { gate.before(c); });
  });
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  form.Form_Load();
  thread.start(owner.post());
  thread.post([](Form1& f) {
    f.user_select(C::mode_list, 0, 1);
    f.mode_list_Click();
  });
  thread.post([](Form1& f) { f.read_from_device_register_0_Click(); });
  ASSERT_TRUE(owner.pump_until([&] { return gate.reached(); }));

  // Handed in while the cycle is held: a write, three ticks, the close.
  thread.post([](Form1& f) { f.write_to_register_01_Click(); });
  thread.post_tick();
  thread.post_tick();
  thread.post_tick();
  EXPECT_EQ(thread.coalesced_ticks(), 2);
  bool closed = false;
  thread.close([&] { closed = true; });
  thread.post([](Form1& f) { f.read_from_device_register_0_Click(); });  // after the close: dropped
  EXPECT_FALSE(closed);
  gate.open();
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));

  // The held cycle whole, then the write; the waiting tick went with the
  // close, which came after the cycle.
  std::vector<std::string> after;
  std::size_t i = 0;
  while (i < fake.calls.size() && !(fake.calls[i].op == "MiscCommand" &&
                                    fake.calls[i].code == kMiscByteRead && fake.calls[i].address == 2))
    ++i;
  ASSERT_LT(i + 102, fake.calls.size());
  for (std::size_t k = i; k < i + 102; ++k) {
    EXPECT_EQ(fake.calls[k].code, kMiscByteRead) << k;
    EXPECT_EQ(fake.calls[k].address, 2) << k;
  }
  for (std::size_t k = i + 102; k < fake.calls.size(); ++k) {
    const Call& c = fake.calls[k];
    after.push_back(c.op + (c.op == "MiscCommand" ? " " + std::to_string(c.code) + "@" +
                                                        std::to_string(c.address)
                                                  : ""));
  }
  EXPECT_EQ(after, (std::vector<std::string>{"MiscCommand 1@2", "CloseDevices"}));
}

TEST_F(PanelThreadTest, ATickWaitingWhenTheCycleEndsRunsWithItsKeepAliveAndCycle) {
  Owner owner;
  Gate gate(51 + 5, owner);
  set_adapter_factory([&]() -> std::unique_ptr<AdapterControl> {
    return std::make_unique<ObservingAdapter>(
        fake, [](const AdapterCall&) {}, [&](const AdapterCall& c) { gate.before(c); });
  });
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  Heard heard(thread);
  thread.add_listener(heard);
  form.Form_Load();
  thread.start(owner.post());
  thread.post([](Form1& f) {
    f.user_select(C::mode_list, 0, 0);
    f.mode_list_Click();
    f.auto_read_Click();
  });
  thread.post_tick();
  ASSERT_TRUE(owner.pump_until([&] { return gate.reached(); }));
  thread.post_tick();  // waits behind the held cycle
  thread.post_tick();  // dropped
  gate.open();
  ASSERT_TRUE(owner.pump_until([&] { return heard.cycles == 3; }));
  bool closed = false;
  thread.close([&] { closed = true; });
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));
  EXPECT_EQ(thread.coalesced_ticks(), 1);
  EXPECT_EQ(heard.cycles, 3);  // the pick's, and one per tick that ran
  std::size_t keep_alives = 0;
  for (const Call& c : fake.calls)
    if (c.op == "MiscCommand" && c.code == kMiscByteRead && c.address == 1) ++keep_alives;
  EXPECT_EQ(keep_alives, 2u);
}

std::size_t keep_alives(const std::vector<Call>& calls) {
  std::size_t n = 0;
  for (const Call& c : calls)
    if (c.op == "MiscCommand" && c.code == kMiscByteRead && c.address == 1) ++n;
  return n;
}

// The user's input while a handler is in flight: held until the handler's
// results are shown, then delivered in order, each once the handler the one
// before handed in has had its results shown; a tick waits behind them.
TEST_F(PanelThreadTest, InputDuringAHandlerWaitsForItsResultsAndTicksWaitForTheInput) {
  Owner owner;
  Gate gate(20, owner);  // inside the pick's cycle
  set_adapter_factory([&]() -> std::unique_ptr<AdapterControl> {
    return std::make_unique<ObservingAdapter>(
        fake, [](const AdapterCall&) {}, [&](const AdapterCall& c) { gate.before(c); });
  });
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  Heard heard(thread);
  thread.add_listener(heard);
  form.Form_Load();
  thread.start(owner.post());
  int shown = 0;
  thread.on_changed = [&] { ++shown; };
  EXPECT_FALSE(thread.hold_input([] { ADD_FAILURE() << "idle: delivered by the caller"; }));

  thread.post([](Form1& f) {
    f.user_select(C::mode_list, 0, 1);
    f.mode_list_Click();
  });
  ASSERT_TRUE(owner.pump_until([&] { return gate.reached(); }));
  EXPECT_TRUE(thread.in_flight());
  std::vector<std::string> delivered;
  // A click on "Enable auto read", then one on Read, made while the pick reads.
  EXPECT_TRUE(thread.hold_input([&] {
    delivered.push_back("auto read, after " + std::to_string(shown) + " mirror(s), button " +
                        (thread.controls().enabled(C::auto_read) ? "enabled" : "disabled"));
    thread.post([](Form1& f) { f.auto_read_Click(); });
  }));
  EXPECT_TRUE(thread.hold_input([&] {
    const bool read_enabled = thread.controls().enabled(C::read_from_device_register_0);
    delivered.push_back(std::string("read, button ") + (read_enabled ? "enabled" : "disabled"));
    if (read_enabled) thread.post([](Form1& f) { f.read_from_device_register_0_Click(); });
  }));
  thread.post_tick();  // waits for the input
  thread.post_tick();  // dropped
  EXPECT_EQ(thread.held_input(), 2u);
  EXPECT_TRUE(delivered.empty());
  gate.open();
  ASSERT_TRUE(owner.pump_until([&] { return heard.cycles == 2; }));
  ASSERT_TRUE(owner.pump_until([&] { return !thread.in_flight(); }));

  EXPECT_EQ(delivered, (std::vector<std::string>{"auto read, after 1 mirror(s), button enabled",
                                                 "read, button disabled"}));
  EXPECT_EQ(thread.coalesced_ticks(), 1);
  // The tick ran after the click that switched auto read on: with its cycle.
  EXPECT_EQ(keep_alives(fake.calls), 1u);
  EXPECT_EQ(form.auto_read_flag(), kTrue);

  // Input while the window closes is dropped.
  bool closed = false;
  thread.close([&] { closed = true; });
  EXPECT_TRUE(thread.hold_input([] { ADD_FAILURE() << "delivered after the close"; }));
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));
}

// A tick the owner hands in after the pick has asked for its box, but before
// the box is up, is not one the user could see the box over: it runs after
// the pick, which switched auto read off, so it reads nothing.
TEST_F(PanelThreadTest, ATickPostedBeforeTheModeBoxShowsRunsAfterThePick) {
  Owner owner;
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  Heard heard(thread);
  thread.add_listener(heard);
  form.Form_Load();
  thread.start(owner.post());
  auto pick = [](Form1& f) {
    f.user_select(C::mode_list, 0, 2);
    f.mode_list_Click();
  };
  thread.post(pick);
  thread.post([](Form1& f) { f.auto_read_Click(); });
  ASSERT_TRUE(owner.pump_until([&] { return heard.cycles == 1 && !thread.in_flight(); }));
  ASSERT_EQ(form.auto_read_flag(), kTrue);
  fake.calls.clear();

  thread.post(pick);
  ASSERT_TRUE(owner.wait_for_work());  // the box is asked for, not yet shown
  thread.post_tick();
  ASSERT_TRUE(owner.pump_until([&] { return heard.cycles == 2 && !thread.in_flight(); }));
  EXPECT_EQ(owner_prompt.messages.size(), 2u);
  EXPECT_EQ(keep_alives(fake.calls), 1u);
  EXPECT_EQ(fake.reads_at(2).size(), 51u) << "the pick's cycle alone";
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls.back().address, 1) << "the tick's keep-alive came last";
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  bool closed = false;
  thread.close([&] { closed = true; });
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));
}

// One listener that takes another off while a relayed call is delivered.
class Remover final : public PanelListener {
 public:
  Remover(PanelObservable& panel, PanelListener& other) : panel_(panel), other_(other) {}
  void read_cycle_completed(const Reading&) override { panel_.remove_listener(other_); }

 private:
  PanelObservable& panel_;
  PanelListener& other_;
};

TEST_F(PanelThreadTest, AListenerRemovedDuringARelayIsNotCalled) {
  Owner owner;
  RecordingPrompt owner_prompt;
  PanelThread thread(owner_prompt);
  Form1 form(thread.prompt(), errors);
  thread.attach(form);
  Heard removed(thread);
  Remover remover(thread, removed);
  thread.add_listener(remover);
  thread.add_listener(removed);
  form.Form_Load();
  thread.start(owner.post());
  thread.post([](Form1& f) {
    f.user_select(C::mode_list, 0, 0);
    f.mode_list_Click();
  });
  ASSERT_TRUE(owner.pump_until([&] { return !thread.in_flight(); }));
  EXPECT_EQ(removed.lines, (std::vector<std::string>{"mode 0"}));
  bool closed = false;
  thread.close([&] { closed = true; });
  ASSERT_TRUE(owner.pump_until([&] { return closed; }));
}

}  // namespace
}  // namespace qlm::test
