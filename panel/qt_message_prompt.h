#pragma once
// The jumper instruction as a modal box: OK only, no icon, the toolkit's title.
#include <functional>
#include <string_view>

#include "form1.h"

class QMessageBox;
class QWidget;

namespace qlm {

class QtMessagePrompt final : public MessagePrompt {
 public:
  void set_parent(QWidget* parent) { parent_ = parent; }
  void show_message(std::string_view text) override;
  // Closes an open box (as if OK was pressed); used when the panel must close.
  void dismiss();
  // Dismisses an open box and shows no more: the panel is closing.
  void shut();
  bool showing() const { return box_ != nullptr; }
  // Called with each box once it is up (tests answer it from here).
  std::function<void(QMessageBox&)> on_shown;

 private:
  QWidget* parent_ = nullptr;
  QMessageBox* box_ = nullptr;
  bool shut_ = false;
};

}  // namespace qlm
