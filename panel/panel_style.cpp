#include "panel_style.h"

#include <QColor>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include "panel_colors.h"

namespace qlm {

namespace {

// The panel's grid was drawn for a small sans face of about 11 px line height;
// a condensed face keeps the longest captions ("DC Disconnect Timer Disable",
// 145 px) inside their labels. Pixel sizes, so the screen's DPI cannot grow them.
constexpr int kPanelPixelSize = 10;
// 8.25 pt at 96 dpi.
constexpr int kValuePixelSize = 11;

QColor qt_color(PanelColor c) { return QColor(c.red, c.green, c.blue); }

const QColor kValueBackground = qt_color(kValueBackgroundColor);
const QColor kValueText = qt_color(kValueTextColor);
const QColor kValueTextDisabled = qt_color(kValueTextDisabledColor);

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

ValueLabelLook::ValueLabelLook(const QPalette& base) : font_(value_label_font()), palette_(base) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette_.setColor(group, QPalette::Window, kValueBackground);
    palette_.setColor(group, QPalette::WindowText,
                      group == QPalette::Disabled ? kValueTextDisabled : kValueText);
  }
  // The classic style etches disabled text with the light colour: on black
  // that would be a white ghost beside each digit.
  palette_.setColor(QPalette::Disabled, QPalette::Light, kValueBackground);
}

void ValueLabelLook::apply(QLabel& label) const {
  label.setFont(font_);
  label.setAlignment(Qt::AlignCenter);
  label.setAutoFillBackground(true);
  label.setPalette(palette_);
}

PanelStyle::PanelStyle() : QProxyStyle(QStringLiteral("Windows")) {}

namespace {

// The arrow of a scroll button, by the button and the bar's direction.
QStyle::PrimitiveElement scroll_arrow(QStyle::ControlElement button, const QStyleOption& option) {
  const bool horizontal = option.state & QStyle::State_Horizontal;
  const bool reversed = option.direction == Qt::RightToLeft;
  const bool back = button == QStyle::CE_ScrollBarSubLine;
  if (!horizontal) return back ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
  return back != reversed ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight;
}

}  // namespace

void PanelStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (element == CE_CheckBox && (option->state & State_HasFocus)) {
    // The box and its caption as usual, then the focus frame where it shows.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      QStyleOptionButton unfocused = *button;
      unfocused.state &= ~State_HasFocus;
      QProxyStyle::drawControl(element, &unfocused, painter, widget);
      QStyleOptionFocusRect frame;
      frame.QStyleOption::operator=(*button);
      frame.rect = subElementRect(SE_CheckBoxFocusRect, button, widget);
      proxy()->drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_ScrollBarSubLine && element != CE_ScrollBarAddLine) return;
  // The classic style draws the arrow 4 px inside each edge of the button,
  // which leaves nothing of it below 10 px: the address list's buttons are
  // 6 px high. There the arrow takes the whole button, as small as it must be.
  constexpr int kClassicMinimum = 10;
  if (option->rect.width() >= kClassicMinimum && option->rect.height() >= kClassicMinimum) return;
  proxy()->drawPrimitive(scroll_arrow(element, *option), option, painter, widget);
}

QRect PanelStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
  if (element == SE_CheckBoxFocusRect) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      // The frame goes round the caption; when the box's width cuts the
      // caption off, all that would show of it is a dotted line at the right
      // edge. Frame the inside of the box instead (2 px in: clear of its bevel).
      const QRect room =
          proxy()->subElementRect(SE_CheckBoxContents, option, widget).intersected(button->rect);
      if (button->text.isEmpty() || button->fontMetrics.horizontalAdvance(button->text) > room.width())
        return proxy()->subElementRect(SE_CheckBoxIndicator, option, widget).adjusted(2, 2, -2, -2);
    }
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

QStyle* panel_style() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new PanelStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

void use_panel_style(QWidget& top) {
  QStyle* style = panel_style();
  // Each change of style restyles the widget (and its drop-down's popup):
  // widgets that wear it already are left alone.
  if (top.style() != style) top.setStyle(style);
  for (QWidget* child : top.findChildren<QWidget*>())
    if (child->style() != style) child->setStyle(style);
}

}  // namespace qlm
