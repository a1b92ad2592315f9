#include "function_list.h"

#include <QAbstractItemView>
#include <QEvent>

namespace qlm {

bool FunctionList::popup_built() const { return findChild<QAbstractItemView*>() != nullptr; }

void FunctionList::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange && !popup_built()) {
    // Without a popup nothing of the list depends on its style but what
    // every widget updates.
    QWidget::changeEvent(event);
    return;
  }
  QComboBox::changeEvent(event);
}

void FunctionList::showPopup() {
  view();  // builds the popup, with the delegate of the list's style
  // Its parts, made in the application's style, wear the list's.
  for (QWidget* part : findChildren<QWidget*>())
    if (part->style() != style()) part->setStyle(style());
  QComboBox::showPopup();
}

}  // namespace qlm
