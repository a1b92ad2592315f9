#pragma once
// The event timeline as a table: time, port, what changed. Follows the
// recorder's timeline: rows added at the end, the oldest dropped at the top,
// each told to the view as such (no reset), so a view keeps its place.
#include <QAbstractTableModel>

#include "event_timeline.h"

namespace qlm {

class TimelineModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kTime, kPort, kWhat, kColumnCount };

  explicit TimelineModel(const EventTimeline& timeline, QObject* parent = nullptr);

  // Catches up with the timeline: rows it dropped, then rows it added.
  void follow();
  // The timeline was cleared (or the model lost track): everything afresh.
  void reset();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const EventTimeline& timeline_;
  int rows_ = 0;            // rows the view knows of
  uint64_t dropped_ = 0;    // the timeline's drop count they reflect
};

// "2026-12-22 18:55:01.123", local time.
QString timeline_time_text(std::chrono::system_clock::time_point time);

}  // namespace qlm
