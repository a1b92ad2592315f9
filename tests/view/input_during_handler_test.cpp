// Input made on the window while a handler runs on the panel's thread, at a
// slow bridge's pace (3 ms a transfer over the simulated module): clicks and
// keys made during a cycle, through the real widgets, must give the same bus
// trace and the same window as the same steps made one after another, each
// once the handler before has had its results shown. A gate holds the cycle
// at one of its reads, so that the input surely comes while it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>

#include "adapter_host.h"
#include "bridge_timing.h"
#include "call_trace.h"
#include "form1.h"
#include "form1_window.h"
#include "observing_adapter.h"
#include "panel_thread.h"
#include "simulated_module.h"

namespace qlm::test {
namespace {

using C = ControlId;
using namespace std::chrono_literals;
constexpr int kDeadlineMs = 20000;
constexpr auto kTransferTime = 3ms;  // a USB HID bridge's pace

// Holds the panel's thread at the n-th byte read of the chip once armed.
class Gate {
 public:
  void arm(int nth_read) {
    std::lock_guard lock(mutex_);
    countdown_ = nth_read;
    reached_ = false;
    open_ = false;
  }
  void before(const AdapterCall& call) {
    if (call.operation != AdapterOperation::kMiscCommand || call.code != kMiscByteRead ||
        call.address != 2)
      return;
    std::unique_lock lock(mutex_);
    if (countdown_ == 0 || --countdown_ != 0) return;
    reached_ = true;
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
  int countdown_ = 0;  // 0: not armed
  bool reached_ = false;
  bool open_ = false;
};

// The call trace, written on the panel's thread.
class TraceLines final : public TextOutput {
 public:
  void write(std::string_view lines) override {
    std::lock_guard lock(mutex_);
    text_ += lines;
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// One run of the program's panel: its window, its thread, the simulated
// module behind the host, loaded and shown; jumper boxes closed once up.
class PanelRun {
 public:
  explicit PanelRun(Gate& gate) {
    unload_frmUSB();
    set_adapter_factory([this, &gate]() -> std::unique_ptr<AdapterControl> {
      SimulatedModuleOptions module;
      module.shared = false;
      module.clock_ms = [] { return uint64_t{60000}; };  // the same answers in every run
      return std::make_unique<ObservingAdapter>(
          with_bridge_timing(make_simulated_module(module), kTransferTime), trace_calls_to(trace),
          [&gate](const AdapterCall& call) { gate.before(call); });
    });
    prompt.on_shown = [](QMessageBox& box) {
      if (box.isVisible()) box.accept();
    };
    thread = std::make_unique<PanelThread>(prompt);
    form = std::make_unique<Form1>(thread->prompt(), errors);
    thread->attach(*form);
    window = std::make_unique<Form1Window>(*form, prompt);
    window->timer().stop();  // ticks only where the steps hand them in
    form->Form_Load();
    window->run_on(*thread);
    window->sync();
    window->show();
    QApplication::processEvents();
  }
  ~PanelRun() {
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kDeadlineMs));
    window.reset();
    thread.reset();
    form.reset();
    unload_frmUSB();
    set_adapter_factory({});
  }

  // Until every handler has run, its results are shown, and no input waits.
  bool settle() {
    return QTest::qWaitFor([&] { return !thread->in_flight() && thread->held_input() == 0; },
                           kDeadlineMs);
  }

  template <typename W>
  W* widget(ControlId id, int element = 0) const {
    return qobject_cast<W*>(window->widget_for(id, element));
  }
  void pick(ControlId list_id, int row) {
    auto* l = widget<QListWidget>(list_id);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
  }
  void press(ControlId id, int element = 0) {
    QTest::mouseClick(widget<QPushButton>(id, element), Qt::LeftButton);
  }
  // A mouse click on the box's indicator, where a user clicks.
  void tick_box(ControlId id, int element = 0) {
    auto* box = widget<QCheckBox>(id, element);
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect hit = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, hit.center());
  }
  // The same, from the keyboard: the space bar on the box.
  void tick_box_by_key(ControlId id, int element = 0) {
    QTest::keyClick(widget<QCheckBox>(id, element), Qt::Key_Space);
  }

  TraceLines trace;
  QtMessagePrompt prompt;
  std::ostringstream errors;
  std::unique_ptr<PanelThread> thread;
  std::unique_ptr<Form1> form;
  std::unique_ptr<Form1Window> window;
};

// Counts the paint events a widget gets.
class PaintCount final : public QObject {
 public:
  explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

// What the widgets show of the controls a case looks at.
std::string shown(const PanelRun& run) {
  std::string out;
  for (ControlId id : {C::tsd_fault, C::ac_high, C::write_to_register_01}) {
    QWidget* w = run.window->widget_for(id);
    out += std::string(control_info(id).name) + (w->isEnabled() ? " enabled" : " disabled");
    if (auto* box = qobject_cast<QCheckBox*>(w)) out += box->isChecked() ? " checked" : " unchecked";
    out += '\n';
  }
  for (ControlId id : {C::auto_read, C::read_from_device_register_0}) {
    auto* button = run.widget<QPushButton>(id);
    out += button->text().toStdString() + (button->isEnabled() ? " enabled\n" : " disabled\n");
  }
  return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One case: steps before the race, the handler the input races (it is held
// at its `held_at`-th read), the input made meanwhile, and steps after.
struct RaceCase {
  const char* name;
  std::function<void(PanelRun&)> before;
  std::function<void(PanelRun&)> racing_handler;
  int held_at;
  std::vector<std::function<void(PanelRun&)>> input;
  std::function<void(PanelRun&)> after;
  std::function<void(const std::string& trace, const PanelRun&)> check;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class InputDuringAHandler : public ::testing::TestWithParam<RaceCase> {
 protected:
  void TearDown() override { gate.open(); }
  Gate gate;
};

TEST_P(InputDuringAHandler, ActsAsTheSameStepsOneAfterAnother) {
  const RaceCase& c = GetParam();
  std::string one_after_another_trace, one_after_another_window;
  {
    PanelRun run(gate);
    if (c.before) c.before(run);
    ASSERT_TRUE(run.settle());
    c.racing_handler(run);
    ASSERT_TRUE(run.settle());
    for (const auto& step : c.input) {
      step(run);
      ASSERT_TRUE(run.settle());
    }
    if (c.after) c.after(run);
    ASSERT_TRUE(run.settle());
    one_after_another_trace = run.trace.text();
    one_after_another_window = shown(run);
    c.check(one_after_another_trace, run);
  }
  {
    PanelRun run(gate);
    if (c.before) c.before(run);
    ASSERT_TRUE(run.settle());
    gate.arm(c.held_at);
    c.racing_handler(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kDeadlineMs));
    for (const auto& step : c.input) step(run);
    EXPECT_GT(run.thread->held_input(), 0u) << "the input came while the handler ran";
    // The window still paints while it holds the input.
    PaintCount paints(*run.window);
    run.window->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, kDeadlineMs));
    EXPECT_GT(run.thread->held_input(), 0u);
    gate.open();
    ASSERT_TRUE(run.settle());
    if (c.after) c.after(run);
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.trace.text(), one_after_another_trace);
    EXPECT_EQ(shown(run), one_after_another_window);
    c.check(run.trace.text(), run);
  }
}

void pick_semi_auto(PanelRun& run) {
  run.pick(C::mode_list, 1);
  ASSERT_TRUE(run.settle());
}

constexpr const char* kRegister1Write = "code=1 address=2 register=8 ";
constexpr const char* kKeepAlive = "code=2 address=1 register=0 ";
constexpr const char* kCycleRead = "code=2 address=2 register=0 ";  // a cycle's first read

INSTANTIATE_TEST_SUITE_P(
    AtABridgesPace, InputDuringAHandler,
    ::testing::Values(
        // Auto disables the box and its Write before the clicks are taken.
        RaceCase{"AWriteClickedAfterPickingAutoWritesNothing", pick_semi_auto,
                 [](PanelRun& r) { r.pick(C::mode_list, 0); }, 10,
                 {[](PanelRun& r) { r.tick_box(C::tsd_fault); },
                  [](PanelRun& r) { r.press(C::write_to_register_01); }},
                 nullptr,
                 [](const std::string& trace, const PanelRun& r) {
                   EXPECT_EQ(count_of(trace, kRegister1Write), 0u) << trace;
                   auto* box = r.widget<QCheckBox>(C::tsd_fault);
                   EXPECT_FALSE(box->isEnabled());
                   EXPECT_EQ(box->isChecked(), r.thread->controls().checked(C::tsd_fault) != 0);
                 }},
        // Power Management leaves them enabled: the tick and the write act.
        RaceCase{"ABoxTickedAndWrittenAfterPickingPowerManagementIsWritten", pick_semi_auto,
                 [](PanelRun& r) { r.pick(C::mode_list, 2); }, 10,
                 {[](PanelRun& r) { r.tick_box_by_key(C::tsd_fault); },
                  [](PanelRun& r) { r.press(C::write_to_register_01); }},
                 nullptr,
                 [](const std::string& trace, const PanelRun& r) {
                   EXPECT_EQ(count_of(trace, kRegister1Write), 1u) << trace;
                   EXPECT_TRUE(r.widget<QCheckBox>(C::tsd_fault)->isChecked());
                 }},
        // Auto read is enabled by the pick the click came during: it starts.
        RaceCase{"AutoReadClickedDuringThePickThatEnablesItStarts", nullptr,
                 [](PanelRun& r) { r.pick(C::mode_list, 1); }, 10,
                 {[](PanelRun& r) { r.press(C::auto_read); }},
                 [](PanelRun& r) { r.thread->post_tick(); },
                 [](const std::string& trace, const PanelRun& r) {
                   EXPECT_EQ(r.widget<QPushButton>(C::auto_read)->text(), "Disable auto read");
                   EXPECT_EQ(r.form->auto_read_flag(), kTrue);
                   // The pick's cycle, then the tick's keep-alive and its cycle.
                   EXPECT_EQ(count_of(trace, kCycleRead), 2u);
                   const std::size_t tick = trace.find(kKeepAlive);
                   ASSERT_NE(tick, std::string::npos);
                   EXPECT_NE(trace.find(kCycleRead, tick), std::string::npos);
                 }},
        // Read, then auto read on and Read again during Read's cycle: the
        // second Read was disabled by then and runs no cycle.
        RaceCase{"ReadPressedAgainAfterAutoReadWentOnRunsNoCycle", pick_semi_auto,
                 [](PanelRun& r) { r.press(C::read_from_device_register_0); }, 20,
                 {[](PanelRun& r) { r.press(C::auto_read); },
                  [](PanelRun& r) { r.press(C::read_from_device_register_0); }},
                 nullptr,
                 [](const std::string& trace, const PanelRun& r) {
                   EXPECT_EQ(count_of(trace, kCycleRead), 2u) << "the pick's and Read's";
                   EXPECT_FALSE(r.widget<QPushButton>(C::read_from_device_register_0)->isEnabled());
                 }}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlm::test
