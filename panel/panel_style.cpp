#include "panel_style.h"

#include <QColor>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace qlm {

namespace {

// The panel's grid was drawn for a small sans face of about 11 px line height;
// a condensed face keeps the longest captions ("DC Disconnect Timer Disable",
// 145 px) inside their labels. Pixel sizes, so the screen's DPI cannot grow them.
constexpr int kPanelPixelSize = 10;
// 8.25 pt at 96 dpi.
constexpr int kValuePixelSize = 11;

const QColor kValueBackground(0, 0, 0);
const QColor kValueText(255, 128, 0);
// Disabled value labels: the same hue at 60 %, still readable on black.
const QColor kValueTextDisabled(153, 77, 0);

}  // namespace

QFont panel_font() {
  QFont font;
  font.setFamilies({"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kPanelPixelSize);
  font.setWeight(QFont::Normal);
  return font;
}

QFont value_label_font() {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed",
                    "Liberation Sans Narrow", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kValuePixelSize);
  font.setBold(true);
  return font;
}

void make_value_label(QLabel& label) {
  label.setFont(value_label_font());
  label.setAlignment(Qt::AlignCenter);
  label.setAutoFillBackground(true);
  QPalette palette = label.palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, kValueBackground);
    palette.setColor(group, QPalette::WindowText,
                     group == QPalette::Disabled ? kValueTextDisabled : kValueText);
  }
  // The classic style etches disabled text with the light colour: on black
  // that would be a white ghost beside each digit.
  palette.setColor(QPalette::Disabled, QPalette::Light, kValueBackground);
  label.setPalette(palette);
}

// The classic look the grid was drawn for: group frames whose line runs
// through the caption, 13 px check boxes.
QStyle* panel_style() {
  static QPointer<QStyle> style;
  if (!style) {
    style = QStyleFactory::create(QStringLiteral("Windows"));
    if (style) style->setParent(QCoreApplication::instance());
  }
  return style;
}

void use_panel_style(QWidget& top) {
  QStyle* style = panel_style();
  if (!style) return;
  top.setStyle(style);
  for (QWidget* child : top.findChildren<QWidget*>()) child->setStyle(style);
}

}  // namespace qlm
