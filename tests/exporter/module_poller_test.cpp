/*
 * Drives the poller through adapters held in memory and checks the snapshots, log lines and link
 * counts it leaves behind. Most tests call poll_round themselves, so a count of rounds is a count
 * of cycles; the tests about timing and concurrency call start, wait for a number of cycles and
 * call stop before they look at what was recorded. Sources that carry the same link_key share one
 * link, and this key decides which modules are read side by side and which in turn. The link
 * factories and observers capture test locals by reference, so those locals are declared before
 * the poller and outlive it. The last test puts a whole Exporter over an adapter whose reads hang.
 */
#include "module_poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "exporter.h"
#include "fake_adapter.h"
#include "forwarding_adapter.h"
#include "frozen_sim.h"
#include "observing_adapter.h"
#include "read_sequence.h"
#include "simulated_module.h"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using test::FakeAdapter;
using test::ForwardingAdapter;

// A module on a fake adapter the test keeps; counts how often its link is made.
struct FakeModule {
  // Lives here and not in the link, so registers and error settings survive when the poller drops
  // a link and makes another.
  FakeAdapter fake;
  int links_made = 0;
  std::vector<std::string> log;

  // The factory captures this, so the FakeModule must stay in place and outlive any poller that
  // holds the source.
  ModuleSource source(int address = 1, std::string key = "fake") {
    ModuleSource s;
    s.bus = "sim";
    s.address = address;
    s.link_key = std::move(key);
    s.make_link = [this](std::ostream& messages) -> std::unique_ptr<AdapterControl> {
      ++links_made;
      // Text written to this stream reaches the down message: the NoFreeAdapter case expects it in
      // parentheses after the reason.
      messages << "backend: what went wrong\n";
      // The poller owns the forwarder and may destroy it, while the fake behind it stays with the
      // test.
      return std::make_unique<ForwardingAdapter>(fake);
    };
    return s;
  }
  LineSink sink() {
    return [this](const std::string& line) { log.push_back(line); };
  }
};

// One way for a module to fail: arrange puts the fake into the failing state, and reason is a
// piece of text that the single log line must contain.
struct DownCase {
  const char* name;
  std::function<void(FakeAdapter&)> arrange;
  const char* reason;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const DownCase& c, std::ostream* os) { *os << c.name; }
};

class ModuleDown : public ::testing::TestWithParam<DownCase> {};

// Three rounds on a module that never answers must give three cycles, three failures and three
// links, but one log line: the message marks the change to down and is not repeated while the
// module stays down.
TEST_P(ModuleDown, IsMarkedDownSaidOnceAndRetriedEachCycle) {
  FakeModule m;
  GetParam().arrange(m.fake);
  ModulePoller poller({m.source()}, 1000ms, m.sink());
  for (int round = 0; round < 3; ++round) poller.poll_round();

  const ModuleSnapshot s = poller.snapshots().at(0);
  EXPECT_FALSE(s.up);
  EXPECT_FALSE(s.reading);
  EXPECT_EQ(s.read_cycles, 3u);
  EXPECT_EQ(s.read_failures, 3u);
  EXPECT_EQ(m.links_made, 3) << "a fresh link every cycle";
  ASSERT_EQ(m.log.size(), 1u);
  EXPECT_NE(m.log[0].find("module sim:1 is down: "), std::string::npos) << m.log[0];
  EXPECT_NE(m.log[0].find(GetParam().reason), std::string::npos) << m.log[0];
}

// The causes cover each stage of a cycle: listing the devices, opening one and reading it, by an
// error status as well as by an exception. The status numbers set on the fake must come back in
// the message.
INSTANTIATE_TEST_SUITE_P(
    Causes, ModuleDown,
    ::testing::Values(DownCase{"NoFreeAdapter", [](FakeAdapter& f) { f.free_count = 0; },
                               "no free adapter (backend: what went wrong)"},
                      DownCase{"OpenRefused", [](FakeAdapter& f) { f.open_status = 13; },
                               "cannot open \"Fake adapter\" (status 13)"},
                      DownCase{"ListingRaises",
                               [](FakeAdapter& f) { f.raise_in = "ListFreeDevices"; },
                               "adapter error: "},
                      DownCase{"EveryReadFails", [](FakeAdapter& f) { f.transfer_status = 6; },
                               "no read answered at address 1 (status 6)"},
                      DownCase{"ReadRaises", [](FakeAdapter& f) { f.raise_in = "MiscCommand"; },
                               "adapter error: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModulePoller, FactoryThatRaisesLeavesTheModuleDown) {
  std::vector<std::string> log;
  ModuleSource s;
  // Bus and address make up the module's name in the log, here "7:3".
  s.bus = "7";
  s.address = 3;
  s.link_key = "bus:7";
  s.make_link = [](std::ostream&) -> std::unique_ptr<AdapterControl> {
    throw std::runtime_error("no backend");
  };
  ModulePoller poller({s}, 1000ms, [&](const std::string& l) { log.push_back(l); });
  poller.poll_round();
  EXPECT_FALSE(poller.snapshots()[0].up);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "module 7:3 is down: adapter error: no backend");
}

TEST(ModulePoller, ModuleThatAnswersAgainIsUpWithItsCountersKept) {
  FakeModule m;
  // A known register value, to prove after the recovery that the snapshot carries a real reading
  // and not just the up flag.
  m.fake.registers[register_byte(kRegVoltageLow, 0)] = 0x12;
  m.fake.transfer_status = 6;
  ModulePoller poller({m.source()}, 1000ms, m.sink());
  poller.poll_round();
  poller.poll_round();
  // The fault goes away between rounds, so the third cycle is the first to succeed: 3 cycles, 2
  // failures, and both failed cycles count each of their kReadsPerCycle reads.
  m.fake.transfer_status = 0;
  poller.poll_round();

  const ModuleSnapshot s = poller.snapshots()[0];
  EXPECT_TRUE(s.up);
  ASSERT_TRUE(s.reading);
  EXPECT_EQ(s.reading->value_of(register_byte(kRegVoltageLow, 0)), 0x12);
  EXPECT_EQ(s.read_cycles, 3u);
  EXPECT_EQ(s.read_failures, 2u);
  EXPECT_EQ(s.register_read_failures, 2u * kReadsPerCycle);
  // One line for going down and one for coming back; the second failed round adds none.
  ASSERT_EQ(m.log.size(), 2u);
  EXPECT_EQ(m.log[1], "module sim:1 is up again");
}

TEST(ModulePoller, SomeFailedReadsKeepTheModuleUpAndAreCounted) {
  FakeModule m;
  // Two registers fail in each of two rounds, which gives the 4 register failures below. The cycle
  // itself counts as good because other reads were answered, so read_failures stays 0.
  m.fake.failing_registers = {register_byte(kRegVoltageLow, 0), register_byte(kRegTest)};
  ModulePoller poller({m.source()}, 1000ms, m.sink());
  poller.poll_round();
  poller.poll_round();
  const ModuleSnapshot s = poller.snapshots()[0];
  EXPECT_TRUE(s.up);
  EXPECT_EQ(s.read_failures, 0u);
  EXPECT_EQ(s.register_read_failures, 4u);
  EXPECT_EQ(m.links_made, 1) << "the link stays open while the module answers";
  EXPECT_TRUE(m.log.empty());
}

// Both sources name the same link_key, so one factory call has to serve both. Address 2 has no
// chip and fails in every cycle, yet the link must survive because address 1 still answers on it;
// a dropped link would show as links_made above 1.
TEST(ModulePoller, ChipsOfOneBusShareItsLinkAndADeadOneDoesNotDropIt) {
  int links_made = 0;
  auto source = [&](int address) {
    ModuleSource s;
    s.bus = "/dev/i2c-9";
    s.address = address;
    s.link_key = "bus:/dev/i2c-9";
    // One adapter with one chip at address 1.
    s.make_link = [&](std::ostream&) -> std::unique_ptr<AdapterControl> {
      ++links_made;
      return std::make_unique<SimulatedModule>(test::frozen_options(1));
    };
    return s;
  };
  ModulePoller poller({source(1), source(2)}, 1000ms, {});
  for (int round = 0; round < 3; ++round) poller.poll_round();
  const auto s = poller.snapshots();
  EXPECT_TRUE(s[0].up);
  EXPECT_FALSE(s[1].up);
  EXPECT_EQ(s[1].read_failures, 3u);
  EXPECT_EQ(links_made, 1);
}

TEST(ModulePoller, AnAdapterThatRaisesTakesNoOtherModuleDown) {
  FakeModule broken;
  // The exception comes from the transfer itself, after the link was made, and has to be caught
  // within the broken module's own cycle for the second module to complete both of its cycles.
  broken.fake.raise_in = "MiscCommand";
  ModulePoller poller({broken.source(1, "broken"), test::frozen_source(2)}, 1000ms, broken.sink());
  poller.poll_round();
  poller.poll_round();
  const auto s = poller.snapshots();
  EXPECT_FALSE(s[0].up);
  EXPECT_TRUE(s[1].up);
  EXPECT_EQ(s[1].read_cycles, 2u);
}

TEST(ModulePoller, GenerationChangesWithEveryCycle) {
  ModulePoller poller(test::frozen_sources({1, 2}), 1000ms, {});
  const uint64_t before = poller.generation();
  poller.poll_round();
  // The generation moves once per module cycle and not once per round: one round over two modules
  // adds 2.
  EXPECT_EQ(poller.generation(), before + 2);
}

// Links whose transfers meet: each transfer on one link waits (up to a
// deadline) until a transfer on the other link has begun too. Read side by
// side they meet at once; read one after the other, never.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  // Counts only grow, so once a link has begun its first transfer the other link's condition stays
  // true and its later transfers pass without waiting.
  std::map<std::string, int> entered;  // transfers begun, per link
  int met = 0, missed = 0;

  CallObserver on(const std::string& link, const std::string& other) {
    return [this, link, other](const AdapterCall& call) {
      // Opening and listing are left out; only register transfers have to meet.
      if (call.operation != AdapterOperation::kMiscCommand) return;
      std::unique_lock lock(mutex);
      ++entered[link];
      // The count is raised and announced before this thread waits itself. Were it the other way
      // round, both links would wait for each other until the deadline.
      changed.notify_all();
      // wait_for gives up the mutex while it sleeps, which lets the other link in to raise its
      // count. Example: a sets its count to 1 and sleeps; b sets its own to 1, wakes a, and finds
      // a's count already above 0, so both add to met.
      if (changed.wait_for(lock, 2s, [&] { return entered[other] > 0; }))
        ++met;
      else
        ++missed;
    };
  }
};

// Takes a frozen source and swaps in its own key and a link whose calls are watched. The observer
// is copied into the factory, since the factory runs after this function has returned.
ModuleSource observed_source(int address, const std::string& key, CallObserver before) {
  ModuleSource s = test::frozen_source(address);
  s.link_key = key;
  s.make_link = [address, before](std::ostream&) -> std::unique_ptr<AdapterControl> {
    return std::make_unique<ObservingAdapter>(
        std::make_unique<SimulatedModule>(test::frozen_options(address)), CallObserver{},
        before);
  };
  return s;
}

// Waits until every module has run `cycles` read cycles, or the deadline passes.
bool wait_for_cycles(const ModulePoller& poller, uint64_t cycles,
                     std::chrono::milliseconds timeout) {
  // The condition is looked at before the clock, so even a timeout of zero gets one check. The
  // slowest module decides: with counts of 3 and 2, a wait for 3 goes on.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool all = true;
    for (const ModuleSnapshot& s : poller.snapshots()) all = all && s.read_cycles >= cycles;
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

TEST(ModulePoller, ModulesOnDifferentLinksAreReadSideBySide) {
  // Declared before the poller, because the observers keep a pointer to it and the poller's links
  // may call them until they are gone.
  Rendezvous r;
  ModulePoller poller({observed_source(1, "a", r.on("a", "b")), observed_source(2, "b", r.on("b", "a"))},
                      1000ms, {});
  poller.start();
  // If the links were read in turn, the first one would spend 2 s in each transfer of its cycle,
  // so this wait would already run out.
  ASSERT_TRUE(wait_for_cycles(poller, 1, 10s));
  // Stops the loop before the counts are read, so that they are final.
  poller.stop();
  std::lock_guard lock(r.mutex);
  EXPECT_GT(r.met, 0);
  EXPECT_EQ(r.missed, 0) << "a link waited for the other one's cycle";
}

TEST(ModulePoller, ModulesOfOneLinkAreReadOneAfterTheOther) {
  // One adapter with chips at 1 and 2; which chip each transfer went to, in order.
  std::mutex mutex;
  std::vector<int> targets;
  // inside is the number of adapter calls running now, and most_inside the highest value it ever
  // had. Calls in turn go 0, 1, 0, 1; two that overlap would leave a 2 behind.
  int inside = 0, most_inside = 0;
  auto source = [&](int address) {
    ModuleSource s;
    s.bus = "/dev/i2c-9";
    s.address = address;
    s.link_key = "bus:/dev/i2c-9";
    s.make_link = [&](std::ostream&) -> std::unique_ptr<AdapterControl> {
      return std::make_unique<ObservingAdapter>(
          std::make_unique<SimulatedModule>(test::frozen_options(1)),
          [&](const AdapterCall&) {
            std::lock_guard lock(mutex);
            --inside;
          },
          [&](const AdapterCall& call) {
            std::lock_guard lock(mutex);
            // This observer runs before the call and the other one after it, so a call is counted
            // for as long as it lasts, whatever its operation.
            most_inside = std::max(most_inside, ++inside);
            if (call.operation == AdapterOperation::kMiscCommand) targets.push_back(call.address);
          });
    };
    return s;
  };
  // The short interval makes the cycles follow each other quickly, so that three of each module
  // fit well within the wait.
  ModulePoller poller({source(1), source(2)}, 10ms, {});
  poller.start();
  ASSERT_TRUE(wait_for_cycles(poller, 3, 10s));
  poller.stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(most_inside, 1) << "two transfers on one bus at once";
  // Whole cycles of one chip, then of the other: the target changes only
  // between cycles.
  ASSERT_FALSE(targets.empty());
  // Walks the transfers in blocks of one cycle and compares each with the first of its block. With
  // 51 reads per cycle, entries 0 to 50 must share one address and 51 to 101 must share one too.
  // The upper bound is capped because the last block may be short.
  for (std::size_t i = 0; i < targets.size(); i += kReadsPerCycle)
    for (std::size_t j = i; j < std::min(targets.size(), i + kReadsPerCycle); ++j)
      EXPECT_EQ(targets[j], targets[i]) << "transfer " << j;
}

TEST(ModulePoller, ABusThatCannotKeepTheIntervalSaysSoOnceAndGivesItsSweepTime) {
  std::mutex mutex;
  std::vector<std::string> log;
  // Every transfer takes a millisecond: 51 of them per module, two modules,
  // far beyond a 10 ms interval.
  auto slow = [](const AdapterCall&) { std::this_thread::sleep_for(1ms); };
  auto source = [&](int address) {
    // The simulated chip sits at address 1 for both sources; changing s.address below does not
    // move it. Module 2 therefore finds no chip, but its transfers still cost their millisecond
    // because the delay runs before the call.
    ModuleSource s = observed_source(1, "bus:/dev/i2c-9", slow);
    s.bus = "/dev/i2c-9";
    s.address = address;
    return s;
  };
  ModulePoller poller({source(1), source(2)}, 10ms, [&](const std::string& line) {
    // The sink is called while the loop runs on its own, so the log needs a lock.
    std::lock_guard lock(mutex);
    log.push_back(line);
  });
  poller.start();
  // Three cycles give the warning several chances to repeat; the count below allows it once.
  ASSERT_TRUE(wait_for_cycles(poller, 3, 10s));
  poller.stop();
  const auto s = poller.snapshots();
  ASSERT_TRUE(s[0].sweep_seconds);
  // 2 modules x 51 transfers x 1 ms is 102 ms, just above the bound; a sweep time that covered one
  // module alone would be about half of it.
  EXPECT_GT(*s[0].sweep_seconds, 0.1) << "two cycles of 51 transfers of 1 ms";
  EXPECT_EQ(s[0].sweep_seconds, s[1].sweep_seconds) << "one sweep, one time for the bus";
  std::lock_guard lock(mutex);
  // Counts matching lines instead of all lines, since module 2 is down and has a log line of its
  // own.
  ASSERT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("cannot keep") != l.npos; }),
            1)
      << ::testing::PrintToString(log);
  // rfind with position 0 matches only at the start of the line, so the measured time that follows
  // is left open.
  EXPECT_EQ(log.back().rfind("bus /dev/i2c-9 cannot keep the 10 ms interval for its 2 modules: "
                             "one sweep took ",
                             0),
            0u)
      << log.back();
}

TEST(ModulePoller, AModuleThatKeepsTheIntervalSaysNothing) {
  std::vector<std::string> log;
  ModulePoller poller(test::frozen_sources({1}), 1000ms,
                      [&](const std::string& line) { log.push_back(line); });
  poller.poll_round();
  // A round run by hand measures its sweep as well, so the field is set without start.
  ASSERT_TRUE(poller.snapshots()[0].sweep_seconds);
  EXPECT_LT(*poller.snapshots()[0].sweep_seconds, 1.0);
  // log.front() is evaluated only when the expectation fails, which means the log has a line.
  EXPECT_TRUE(log.empty()) << log.front();
}

// An adapter whose byte reads wait until the test lets them go.
class StuckAdapter final : public AdapterControl {
 public:
  // Called at the start of every byte read, so it must bear being called more than once.
  std::function<void()> on_enter;
  // Shared, because each read waits on the same release, and once it is set all later reads pass
  // at once.
  std::shared_future<void> release;

  StuckAdapter(std::function<void()> entering, std::shared_future<void> r)
      : on_enter(std::move(entering)), release(std::move(r)) {}
  int16_t SMBusWriteWord(int16_t, int16_t, int16_t) override { return 1; }
  int16_t SMBusReadWord(int16_t, int16_t&, int16_t) override { return 1; }
  int16_t SMBusWriteBlock(int16_t, const std::vector<uint8_t>&, int16_t, int16_t) override {
    return 1;
  }
  int16_t SMBusReadBlock(int16_t, std::vector<uint8_t>&, int16_t&, int16_t) override { return 1; }
  int16_t OpenDeviceByName(const std::string&) override { return 0; }
  void CloseDevices() override {}
  // Reports one free device, and OpenDeviceByName accepts it, so that the poller gets as far as
  // the first read and hangs there.
  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 1;
    names = "stuck";
  }
  int16_t MiscCommand(int32_t, int16_t, int16_t, int16_t&) override {
    // Tells the test that the read has begun before it blocks; after the wait nobody could be told
    // in time.
    on_enter();
    release.wait();
    return 0;
  }
  int16_t PostWriteStatus() override { return 0; }
};

TEST(Exporter, ScrapeDoesNotWaitForABusThatHangs) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Lets the stuck read go whatever happens, so the exporter can stop.
  struct Releaser {
    std::promise<void>& p;
    ~Releaser() { p.set_value(); }
  };
  std::promise<void> entered;
  std::future<void> in_read = entered.get_future();
  // A promise can be set only once, while the adapter reads many registers after its release.
  std::once_flag once;
  ModuleSource s;
  s.bus = "stuck";
  s.address = 1;
  s.link_key = "stuck";
  s.make_link = [&](std::ostream&) -> std::unique_ptr<AdapterControl> {
    return std::make_unique<StuckAdapter>(
        [&] { std::call_once(once, [&] { entered.set_value(); }); }, released);
  };
  ExporterConfig config;
  config.listen = {"127.0.0.1", 0};
  config.modules = {s, test::frozen_source(2)};
  Exporter exporter(config);
  // Declared after the exporter and so destroyed before it: the release is set first, and the
  // exporter's own shutdown then finds the read able to finish.
  Releaser releaser{release};
  std::string error;
  ASSERT_TRUE(exporter.start(error)) << error;
  // Only from here on is the bus known to hang inside a read; a scrape made earlier could succeed
  // without proving anything.
  ASSERT_EQ(in_read.wait_for(5s), std::future_status::ready);

  // Runs on another thread so that a scrape that blocks shows up as a timeout here.
  auto scrape = std::async(std::launch::async, [&] { return *exporter.metrics(); });
  ASSERT_EQ(scrape.wait_for(2s), std::future_status::ready) << "the scrape waited for the bus";
  // The stuck module has not finished a cycle, so it is reported as down instead of being left
  // out.
  EXPECT_NE(scrape.get().find("qlm6610_up{bus=\"stuck\",address=\"1\"} 0"), std::string::npos);
}

}  // namespace
}  // namespace qlm
