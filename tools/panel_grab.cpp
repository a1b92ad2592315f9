// qlm6610-panel-grab DIR: opens the panel on the simulated module and writes
// DIR/panel.png as opened, then picks "Power Management" with the mouse,
// writes DIR/jumper-box.png of the jumper box and answers it, lets the ports
// come up, presses Read and writes DIR/panel-after-read.png.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <iostream>
#include <string>

#include "registered_backends.h"
#include "form1.h"
#include "form1_window.h"

namespace {

// Lets pending paint and layout events run.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(qlm::Form1Window& window, const QString& path) {
  settle();
  if (!window.grab().save(path)) {
    std::cerr << "qlm6610-panel-grab: cannot write " << path.toStdString() << '\n';
    return false;
  }
  std::cout << path.toStdString() << '\n';
  return true;
}

void click(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

}  // namespace

int main(int argc, char** argv) {
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
  qlm::BackendOptions backend;
  backend.backend = &qlm::simulated_backend();
  qlm::set_adapter_factory(qlm::choose_backend(backend).factory);

  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  qlm::QtMessagePrompt prompt;
  qlm::Form1 form(prompt, std::cerr);
  qlm::Form1Window window(form, prompt);
  form.Form_Load();
  window.sync();
  window.show();
  settle();
  int status = save(window, dir + "/panel.png") ? 0 : 1;

  // The jumper box: photographed and answered as soon as it is up.
  prompt.on_shown = [&](QMessageBox& box) {
    settle();
    if (!box.grab().save(dir + "/jumper-box.png")) {
      std::cerr << "qlm6610-panel-grab: cannot write " << (dir + "/jumper-box.png").toStdString()
                << '\n';
      status = 1;
    } else {
      std::cout << (dir + "/jumper-box.png").toStdString() << '\n';
    }
    box.accept();
  };
  auto* modes = static_cast<QListWidget*>(window.widget_for(qlm::ControlId::mode_list));
  click(modes->viewport(), modes->visualItemRect(modes->item(2)).center());
  // Give the simulated ports the two seconds they take to detect, classify and power up.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  static_cast<QPushButton*>(window.widget_for(qlm::ControlId::read_from_device_register_0))->click();
  if (status == 0 && !save(window, dir + "/panel-after-read.png")) status = 1;

  window.close();
  return status;
}
