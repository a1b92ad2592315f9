#include "qt_message_prompt.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>

namespace qlm {

void QtMessagePrompt::show_message(std::string_view text) {
  if (shut_) return;
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(text.data(), text.size()),
                  QMessageBox::Ok, parent_);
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
