#include "held_input_filter.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "panel_thread.h"

namespace qlm {

namespace {

// What the user does to a control; a disabled widget takes none of these.
bool is_user_input(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

HeldInputFilter::HeldInputFilter(QWidget& window, PanelThread& thread)
    : QObject(&window), window_(window), thread_(thread) {
  // On the application, not the window: input reaches each widget directly.
  qApp->installEventFilter(this);
}

bool HeldInputFilter::eventFilter(QObject* watched, QEvent* event) {
  if (!is_user_input(event->type()) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != &window_) return false;
  // Delivered as it came, to the widget it came to, if that is still there.
  return thread_.hold_input(
      [target = QPointer<QWidget>(widget), copy = std::shared_ptr<QEvent>(event->clone())] {
        if (target) QCoreApplication::sendEvent(target, copy.get());
      });
}

}  // namespace qlm
