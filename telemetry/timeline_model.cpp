/*
 * Presents the event timeline to a view from two remembered numbers, the row count and the drop
 * count last announced, while cell texts are read from the timeline on demand. follow() compares
 * both numbers with the timeline and announces the difference, so it must run after the timeline
 * changes; reset() takes both afresh and makes the view start over.
 */
#include "timeline_model.h"

#include <QDateTime>

namespace qlm {

TimelineModel::TimelineModel(const EventTimeline& timeline, QObject* parent)
    : QAbstractTableModel(parent), timeline_(timeline) {
  reset();
}

void TimelineModel::reset() {
  beginResetModel();
  rows_ = static_cast<int>(timeline_.size());
  dropped_ = timeline_.dropped();
  endResetModel();
}

void TimelineModel::follow() {
  if (timeline_.dropped() < dropped_) return reset();  // cleared meanwhile
  const uint64_t gone = timeline_.dropped() - dropped_;
  if (gone > static_cast<uint64_t>(rows_)) return reset();  // more went than the view holds
  // With rows_ 5 and dropped_ 10, a timeline now at 12 dropped and 6 held gives gone 2: rows 0 and
  // 1 go, leaving 3, then rows 3 to 5 are inserted below. Removal comes first, so that the new
  // rows' numbers count from the shortened table.
  if (gone > 0) {
    beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
    rows_ -= static_cast<int>(gone);
    dropped_ = timeline_.dropped();
    endRemoveRows();
  }
  const int now = static_cast<int>(timeline_.size());
  if (now > rows_) {
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
  }
}

int TimelineModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TimelineModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString timeline_time_text(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const {
  // The timeline's own size is checked too: after a clear, rows_ still holds the old count until
  // the model catches up.
  if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= timeline_.size())
    return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const TimelineRow& row = timeline_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kTime: return timeline_time_text(row.time);
    case kPort: return row.port > 0 ? QString::number(row.port) : QString();
    case kWhat: return QString::fromStdString(row.text);
    default: return {};
  }
}

QVariant TimelineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return {};
  switch (section) {
    case kTime: return QStringLiteral("Time");
    case kPort: return QStringLiteral("Port");
    case kWhat: return QStringLiteral("What changed");
    default: return {};
  }
}

}  // namespace qlm
