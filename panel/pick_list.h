#pragma once
// A list box whose pick (the click event of the panel) comes once per user
// choice: on release of a mouse click on an entry, also on the entry already
// selected, or when the keyboard moves the selection. A mouse press changes
// the selection before the release: that change is not a pick of its own.
#include <QListWidget>
#include <functional>

namespace qlm {

class PickList final : public QListWidget {
 public:
  using QListWidget::QListWidget;

  // Called with the selected row (-1: none) for each pick.
  std::function<void(int row)> on_pick;
  // Set while the window mirrors the model onto the list: no pick then.
  bool mirroring = false;

  int selected_row() const;
  // Starts reporting keyboard moves of the selection; call once the
  // selection model is in place.
  void watch_selection();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  void fire();

  bool pressed_ = false;
  int row_at_press_ = -1;
};

}  // namespace qlm
