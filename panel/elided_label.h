#pragma once
// A one-line label that shows a text too wide for it cut with "…" at the end,
// so that the cut shows; text() stays the whole text (the status line also
// carries it whole in its tool tip).
#include <QLabel>

namespace qlm {

class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;

  // What is painted: the text, or as much as fits followed by "…".
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qlm
