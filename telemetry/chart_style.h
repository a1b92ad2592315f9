#pragma once
// How the charts draw each line, and the names they give things: one place
// for the charts, their legend and their overlays.
#include <QColor>
#include <QPen>
#include <QString>

#include "event_timeline.h"

namespace qlm {

// Line `line` (0 to 3 the ports, 4 the module's total): its colour, its pen
// (dashed, so that lines lying on one another stay apart) and its name.
QColor line_colour(int line);
QPen line_pen(int line);
QString line_name(int line);
// "A", "B".
QString cursor_name(int cursor);
// A marked timeline row as hovering it names it: its time and what changed.
QString timeline_mark_text(const TimelineRow& row);

}  // namespace qlm
