#include "pick_list.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

namespace qlm {

int PickList::selected_row() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void PickList::watch_selection() {
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!mirroring && !pressed_) fire();
  });
}

void PickList::mousePressEvent(QMouseEvent* event) {
  // Qt selects on a press of any button; only the left button picks.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  pressed_ = true;
  row_at_press_ = selected_row();
  QListWidget::mousePressEvent(event);
}

void PickList::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // A release on an entry is a click; one elsewhere still counts if the
  // press (or a drag) changed the selection.
  if (indexAt(event->position().toPoint()).isValid() || selected_row() != row_at_press_) fire();
}

void PickList::fire() {
  if (on_pick) on_pick(selected_row());
}

// As on the panel's home platform, a single-selection list cannot be emptied
// by the user: a Ctrl+click on the selected entry picks it again (the address
// list would otherwise give bus address value 0).
QItemSelectionModel::SelectionFlags PickList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
  if (index.isValid() && (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
    flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  return flags;
}

}  // namespace qlm
