#pragma once
// The one legend of the four charts: a toggle per line, drawn with the line's
// own pen; switching one off hides that line in every chart.
#include <QWidget>
#include <array>

class QToolButton;

namespace qlm {

class ChartLegend final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEntries = 5;  // four ports and the total

  explicit ChartLegend(QWidget* parent = nullptr);

  QToolButton& entry(int line) const { return *entries_[static_cast<std::size_t>(line)]; }
  // Shows a line as shown or hidden, without telling toggled.
  void show_state(int line, bool visible);

 signals:
  void toggled(int line, bool visible);

 private:
  std::array<QToolButton*, kEntries> entries_{};
};

}  // namespace qlm
