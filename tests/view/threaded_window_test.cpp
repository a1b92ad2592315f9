// The window with the handlers on the panel's own thread: clicks reach them,
// the widgets show what they left, the window answers meanwhile, and the
// close waits for the handler in progress. Waits are on conditions, with
// a deadline.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <sstream>

#include "fake_host_test.h"
#include "form1.h"
#include "form1_window.h"
#include "panel_thread.h"

namespace qlm::test {
namespace {

using C = ControlId;
// Drives the real window with its handlers on a PanelThread, in one long scenario: pick a mode,
// turn auto read on, let the timer run cycles, then close. The test stays on the GUI thread and
// waits with qWaitFor, which keeps processing events, so jumper boxes can be answered and results
// can reach the widgets meanwhile. The recorded calls are examined after the window has gone. This
// deadline bounds each wait, and is reached only when something hangs.
constexpr int kDeadlineMs = 20000;

class CycleCount final : public PanelListener {
 public:
  void read_cycle_completed(const Reading&) override { ++cycles; }
  int cycles = 0;
};

class ThreadedWindowTest : public FakeHostTest {
 protected:
  // The order matters. The form is built on the thread's prompt, so the thread comes first, while
  // the window gets the plain one. Form_Load is called directly, before run_on hands the handlers
  // to the thread.
  void SetUp() override {
    FakeHostTest::SetUp();
    fake.registers[40] = 0x04;  // port 1 powered
    prompt.on_shown = [this](QMessageBox& box) {
      ++boxes;
      if (box.isVisible()) box.accept();
    };
    thread = std::make_unique<PanelThread>(prompt);
    form = std::make_unique<Form1>(thread->prompt(), errors);
    thread->attach(*form);
    thread->add_listener(heard);
    window = std::make_unique<Form1Window>(*form, prompt);
    window->timer().stop();
    form->Form_Load();
    window->run_on(*thread);
    window->sync();
    window->show();
    QApplication::processEvents();
  }
  // The window goes first because it uses both others, then the thread, and the form it was
  // attached to last. Left to member destruction, which runs in reverse order of declaration, the
  // form would go before the thread.
  void TearDown() override {
    window.reset();
    thread.reset();
    form.reset();
    FakeHostTest::TearDown();
  }

  template <typename W>
  W* widget(ControlId id, int element = 0) const {
    return qobject_cast<W*>(window->widget_for(id, element));
  }
  void click_entry(ControlId id, int row) {
    auto* l = widget<QListWidget>(id);
    l->scrollToItem(l->item(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
  }

  QtMessagePrompt prompt;
  std::ostringstream errors;
  std::unique_ptr<PanelThread> thread;
  std::unique_ptr<Form1> form;
  std::unique_ptr<Form1Window> window;
  CycleCount heard;
  int boxes = 0;
};

TEST_F(ThreadedWindowTest, APickReadsOnThePanelsThreadAndTheWidgetsShowIt) {
  click_entry(C::mode_list, 1);
  // The timer is stopped, so the pick alone can cause this cycle and the count stays at 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard.cycles == 1; }, kDeadlineMs));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(widget<QLabel>(C::detect_status_label, 0)->text(), "Test");  // code 4
  EXPECT_TRUE(widget<QPushButton>(C::read_from_device_register_0)->isEnabled());
  EXPECT_EQ(widget<QPushButton>(C::auto_read)->text(), "Enable auto read");

  QTest::mouseClick(widget<QPushButton>(C::auto_read), Qt::LeftButton);
  // Read turning disabled shows that the handler has run and the window has mirrored its result.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !widget<QPushButton>(C::read_from_device_register_0)->isEnabled(); },
      kDeadlineMs));
  window->timer().setInterval(5);
  window->timer().start();
  // One cycle came from the pick, so this waits for at least three from ticks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard.cycles >= 4; }, kDeadlineMs));

  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kDeadlineMs));
  EXPECT_FALSE(window->timer().isActive());
  // The handler in progress ended before the close: nothing after CloseDevices.
  ASSERT_FALSE(fake.calls.empty());
  // Starts at the size of the list, meaning not found, so the check after the loop fails if the
  // devices were never closed.
  std::size_t close_at = fake.calls.size();
  for (std::size_t i = 0; i < fake.calls.size(); ++i)
    if (fake.calls[i].op == "CloseDevices") close_at = i;
  ASSERT_LT(close_at, fake.calls.size());
  EXPECT_EQ(fake.calls_of("CloseDevices").size(), 1u);
  for (std::size_t i = close_at + 1; i < fake.calls.size(); ++i)
    EXPECT_EQ(fake.calls[i].op, "~control");
  // Each full cycle makes 51 reads at address 2. Four cycles give 204, remainder 0; a fifth
  // stopped after 10 reads would give 214, remainder 10.
  const std::size_t reads = fake.reads_at(2).size();
  EXPECT_EQ(reads % 51, 0u) << "a cycle cut short by the close";
}

}  // namespace
}  // namespace qlm::test
