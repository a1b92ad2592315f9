#include "chart_style.h"

#include <QDateTime>
#include <array>
#include <chrono>

#include "chip.h"

namespace qlm {

namespace {

constexpr int kTotalLine = kPortCount;

// Four colours that the common colour-vision deficiencies keep apart
// (Okabe and Ito): blue, orange, bluish green, reddish purple; the total black.
const std::array<QColor, kPortCount + 1> kLineColours{QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00),
                                                      QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                                                      QColor(0x00, 0x00, 0x00)};
// Dash patterns in pen widths: port 1 solid (drawn first, beneath the others,
// and seen through their gaps), port 2 dashed, port 3 dotted, port 4
// dash-dotted; the total solid and wider.
const std::array<QList<qreal>, kPortCount + 1> kLineDashes{QList<qreal>{}, QList<qreal>{5, 3},
                                                           QList<qreal>{1.2, 2.4}, QList<qreal>{6, 2, 1.2, 2},
                                                           QList<qreal>{}};
constexpr qreal kLineWidth = 2.0;
constexpr qreal kTotalWidth = 2.5;

}  // namespace

QColor line_colour(int line) { return kLineColours[static_cast<std::size_t>(line)]; }

QPen line_pen(int line) {
  QPen pen(line_colour(line));
  pen.setWidthF(line == kTotalLine ? kTotalWidth : kLineWidth);
  const QList<qreal>& dashes = kLineDashes[static_cast<std::size_t>(line)];
  if (!dashes.isEmpty()) pen.setDashPattern(dashes);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QString line_name(int line) {
  return line == kTotalLine ? QStringLiteral("Total") : QStringLiteral("Port %1").arg(line + 1);
}

QString cursor_name(int cursor) { return cursor == 0 ? QStringLiteral("A") : QStringLiteral("B"); }

QString timeline_mark_text(const TimelineRow& row) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(row.time.time_since_epoch()).count();
  QString text = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
  if (row.port > 0) text += QStringLiteral(" Port %1").arg(row.port);
  return text + QStringLiteral(": ") + QString::fromStdString(row.text);
}

}  // namespace qlm
