#pragma once
// A drop-down list whose popup is built when it first opens. QComboBox builds
// its popup at any change of style, to hand it that style's item delegate;
// each of the panel's lists changes style once, at its creation, so the four
// popups of sixteen entries were built, restyled and laid out before the
// window first showed. Built on first opening, the popup takes the list's
// style and delegate then, as it would have at creation.
#include <QComboBox>

namespace qlm {

class FunctionList final : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool popup_built() const;
};

}  // namespace qlm
