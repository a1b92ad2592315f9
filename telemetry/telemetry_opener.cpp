/*
 * Gives the panel a window-wide shortcut and a background context menu that both call the same
 * callback. Their connections hang on one opener object, so deleting it stops the callback from
 * being called while the panel lives on.
 */
#include "telemetry_opener.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

namespace qlm {

namespace {

// Whether `widget` is one of the panel's controls or inside one (a list's viewport).
bool is_control(const Form1Window& panel, const QWidget* widget) {
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) {
      const QWidget* control = panel.widget_for(info.id, e);
      // childAt() returns the innermost widget, so a control's inner parts are matched through
      // their ancestors.
      if (control && (control == widget || control->isAncestorOf(widget))) return true;
    }
  return false;
}

}  // namespace

QObject* install_telemetry_opener(Form1Window& panel, std::function<void()> open) {
  auto* opener = new QObject(&panel);
  opener->setObjectName(QStringLiteral("telemetry_opener"));
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &panel);
  shortcut->setContext(Qt::WindowShortcut);
  // Goes with the opener.
  QObject::connect(opener, &QObject::destroyed, shortcut, &QObject::deleteLater);
  // With the opener as context object, Qt cuts the connection when the opener is destroyed.
  QObject::connect(shortcut, &QShortcut::activated, opener, open);

  panel.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&panel, &QWidget::customContextMenuRequested, opener,
                   [&panel, open](const QPoint& at) {
                     const QWidget* under = panel.childAt(at);
                     // Null means the click hit the panel itself, where the menu is wanted.
                     if (under && is_control(panel, under)) return;
                     QMenu menu(&panel);
                     QAction* action = menu.addAction(QString::fromUtf8(kOpenTelemetryText));
                     action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
                     // exec() returns null when the menu is dismissed, so nothing opens then.
                     if (menu.exec(panel.mapToGlobal(at)) == action) open();
                   });
  return opener;
}

}  // namespace qlm
