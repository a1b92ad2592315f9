#pragma once
// The Qt window of the main panel: builds its widgets from the layout tables,
// forwards every user event and timer tick to Form1's handlers, and mirrors
// the control model after each one.
#include <QTimer>
#include <QWidget>

#include "form1.h"

class QMessageBox;

namespace qlm {

// The jumper instruction as a modal box: OK only, no icon, the toolkit's title.
class QtMessagePrompt final : public MessagePrompt {
 public:
  void set_parent(QWidget* parent) { parent_ = parent; }
  void show_message(std::string_view text) override;
  // Closes an open box (as if OK was pressed); used when the panel must close.
  void dismiss();
  bool showing() const { return box_ != nullptr; }

 private:
  QWidget* parent_ = nullptr;
  QMessageBox* box_ = nullptr;
};

class Form1Window : public QWidget {
  Q_OBJECT
 public:
  Form1Window(Form1& form, QtMessagePrompt& prompt, QWidget* parent = nullptr);
  ~Form1Window() override;

  // Mirrors the model onto the widgets, setting only what changed.
  void sync();

  QTimer& timer() { return timer_; }
  // The widget that shows element `element` of `id`.
  QWidget* widget_for(ControlId id, int element = 0) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Impl;
  Impl* impl_;
  Form1& form_;
  QtMessagePrompt& prompt_;
  QTimer timer_;
};

}  // namespace qlm
