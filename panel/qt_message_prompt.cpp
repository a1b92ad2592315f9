#include "qt_message_prompt.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include "panel_style.h"

namespace qlm {

void QtMessagePrompt::show_message(std::string_view text) {
  if (shut_) return;
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(text.data(), text.size()),
                  QMessageBox::Ok, parent_);
  // A dialog inherits neither its parent's style nor its font: the panel's look.
  box.setFont(panel_font());
  use_panel_style(box);
  // Desktops that put icons on dialog buttons give OK a tick; the panel's is plain.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
  box_ = &box;
  if (on_shown) {
    // Once exec() has shown the box.
    QTimer::singleShot(0, &box, [this, &box] {
      if (on_shown) on_shown(box);
    });
  }
  box.exec();
  box_ = nullptr;
}

void QtMessagePrompt::dismiss() {
  if (box_) box_->accept();
}

void QtMessagePrompt::shut() {
  shut_ = true;
  dismiss();
}

}  // namespace qlm
