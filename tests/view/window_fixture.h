#pragma once
// The panel's window over a fake adapter behind the host, loaded and shown
// offscreen. Jumper boxes are answered as soon as they are up and counted.
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <sstream>

#include "fake_host_test.h"
#include "form1.h"
#include "form1_window.h"
#include "chip.h"

namespace qlm::test {

inline constexpr std::size_t kReadsPerCycle = 51;

class WindowTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    prompt.on_shown = [this](QMessageBox& box) {
      ++boxes;
      messages.push_back(box.text().toStdString());
      if (while_shown) while_shown(box);
      if (box.isVisible()) box.accept();
    };
    window = std::make_unique<Form1Window>(form, prompt);
    // Ticks only where a test asks for them.
    window->timer().stop();
    form.Form_Load();
    window->sync();
    window->show();
    QApplication::processEvents();
    fake.calls.clear();
  }
  void TearDown() override {
    window.reset();
    FakeHostTest::TearDown();
  }

  template <typename W>
  W* widget(ControlId id, int element = 0) const {
    return qobject_cast<W*>(window->widget_for(id, element));
  }
  QListWidget* list(ControlId id) const { return widget<QListWidget>(id); }

  // A mouse click on entry `row` of a list box.
  void click_entry(ControlId id, int row) {
    QListWidget* l = list(id);
    l->scrollToItem(l->item(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
  }

  // Read cycles at the panel's bus address value since the last clear.
  std::size_t read_cycles() const {
    return fake.reads_at(form.bus_address_value()).size() / kReadsPerCycle;
  }

  QtMessagePrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  std::unique_ptr<Form1Window> window;
  int boxes = 0;
  std::vector<std::string> messages;
  std::function<void(QMessageBox&)> while_shown;
};

}  // namespace qlm::test
