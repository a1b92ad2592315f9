#pragma once
// The Qt side of holding the user's input while a handler runs on the panel's
// thread (PanelThread::hold_input): every mouse, wheel and key event bound
// for a widget of the panel's window is offered to the thread, and one it
// holds is delivered later to the same widget as a copy. Painting, timers and
// the jumper box (a window of its own) are never held.
#include <QObject>

namespace qlm {

class PanelThread;

class HeldInputFilter final : public QObject {
 public:
  // Watches every event of the application for `window`'s widgets, as a
  // child of `window` (the application forgets a filter that is deleted).
  HeldInputFilter(QWidget& window, PanelThread& thread);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  PanelThread& thread_;
};

}  // namespace qlm
