#pragma once
// The panel's look: the classic style its grid was drawn for, the window's
// font, and the value labels' font and colours. Every window of the panel
// (the main window and the jumper box) wears it.
#include <QFont>

class QLabel;
class QStyle;
class QWidget;

namespace qlm {

// The window's default font, and the value labels' font.
QFont panel_font();
QFont value_label_font();

// Black background, orange bold centred text; dimmed, still readable, when
// disabled.
void make_value_label(QLabel& label);

// One style object for the program, owned by the application so that it
// outlives every window; null if the platform lacks the classic style.
QStyle* panel_style();

// Gives `top` and every widget below it the panel's style.
void use_panel_style(QWidget& top);

}  // namespace qlm
