#include "form1_window.h"

#include <QCloseEvent>
#include <QMessageBox>

namespace qlm {

void QtMessagePrompt::show_message(std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(text.data(), text.size()),
                  QMessageBox::Ok, parent_);
  box_ = &box;
  box.exec();
  box_ = nullptr;
}

void QtMessagePrompt::dismiss() {
  if (box_) box_->accept();
}

struct Form1Window::Impl {};

Form1Window::Form1Window(Form1& form, QtMessagePrompt& prompt, QWidget* parent)
    : QWidget(parent), impl_(new Impl), form_(form), prompt_(prompt) {
  setWindowTitle("QLM6610 EVM 14-08-2006");
  setFixedSize(781, 671);
  prompt_.set_parent(this);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    form_.Timer1_Timer();
    sync();
  });
  timer_.start();
}

Form1Window::~Form1Window() { delete impl_; }

void Form1Window::sync() {}

QWidget* Form1Window::widget_for(ControlId, int) const { return nullptr; }

void Form1Window::closeEvent(QCloseEvent* event) {
  timer_.stop();
  form_.Form_Unload();
  event->accept();
}

}  // namespace qlm
