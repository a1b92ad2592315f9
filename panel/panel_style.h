#pragma once
// The panel's look: the classic style its grid was drawn for, the window's
// font, and the value labels' font and colours. Every window of the panel
// (the main window and the jumper box) wears it.
#include <QFont>
#include <QPalette>
#include <QProxyStyle>

class QLabel;
class QWidget;

namespace qlm {

// The classic "Windows" style the grid was drawn for (group frames whose line
// runs through the caption, 13 px check boxes), with two repairs for the
// panel's small controls: scroll buttons too small for the classic inset still
// get their arrows, and a check box whose caption is cut off by its width
// shows its focus frame in its box.
class PanelStyle final : public QProxyStyle {
 public:
  PanelStyle();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
};

// The window's default font, and the value labels' font.
QFont panel_font();
QFont value_label_font();

// Black background, orange bold centred text; dimmed, still readable, when
// disabled. Made once for a window's labels: one font and one palette that
// all of them share.
class ValueLabelLook {
 public:
  // `base`: the palette the labels would inherit (their window's).
  explicit ValueLabelLook(const QPalette& base);
  void apply(QLabel& label) const;

 private:
  QFont font_;
  QPalette palette_;
};

// One style object for the program, owned by the application so that it
// outlives every window.
QStyle* panel_style();

// Gives `top` and every widget below it the panel's style.
void use_panel_style(QWidget& top);

}  // namespace qlm
