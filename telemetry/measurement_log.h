#pragma once
// The measurement log: the header line when it starts, then the panel's four
// rows after each completed read cycle, in one write so that a cycle reaches
// the output whole or not at all. A cycle cut short by an adapter error never
// completes and writes nothing.
#include <string>

#include "control_model.h"
#include "panel_listener.h"
#include "text_output.h"

namespace qlm {

class MeasurementLog final : public PanelListener {
 public:
  // Writes the header line at once. Both must outlive the log.
  MeasurementLog(const ControlModel& controls, TextOutput& output);

  void read_cycle_completed(const Reading& reading) override;

 private:
  const ControlModel& controls_;
  TextOutput& output_;
  std::string lines_;  // kept between cycles: no allocation once it has grown
};

}  // namespace qlm
