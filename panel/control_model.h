#pragma once
// The state of the panel's controls, as the handlers read and write them. Plain
// data with no toolkit behind it: the window mirrors it, tests inspect it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "control_id.h"

namespace qlm {

struct ControlState {
  std::string text;  // label or button caption
  std::string tool_tip;
  int checked = 0;    // check boxes: 0 or 1
  int selected = -1;  // list boxes and drop-down lists: position, -1 for none
  bool enabled = false;
  uint32_t revision = 0;  // bumped on every change, so a view updates only what changed
};

class ControlModel {
 public:
  // Every control as created: texts, enabled states, nothing checked or selected.
  ControlModel();

  const ControlState& state(ControlId id, int element = 0) const {
    return states_[index_of(id)].at(element);
  }

  const std::string& text(ControlId id, int element = 0) const { return state(id, element).text; }
  int checked(ControlId id, int element = 0) const { return state(id, element).checked; }
  int selected(ControlId id, int element = 0) const { return state(id, element).selected; }
  bool enabled(ControlId id, int element = 0) const { return state(id, element).enabled; }

  void set_text(ControlId id, int element, std::string_view text);
  void set_text(ControlId id, std::string_view text) { set_text(id, 0, text); }
  void set_tool_tip(ControlId id, int element, std::string_view tip);
  void set_checked(ControlId id, int element, int value);
  void set_selected(ControlId id, int element, int position);
  void set_enabled(ControlId id, int element, bool enabled);
  void set_enabled(ControlId id, bool enabled) { set_enabled(id, 0, enabled); }

  // Sum of all revisions: changes whenever any control changes.
  uint64_t generation() const { return generation_; }

 private:
  // Every setter passes here: kept inline, as a read cycle sets about 250.
  ControlState& mutable_state(ControlId id, int element) {
    if (static_cast<unsigned>(element) >= counts_[index_of(id)]) refuse(id, element);
    return states_[index_of(id)][element];
  }
  [[noreturn]] void refuse(ControlId id, int element) const;
  void touch(ControlState& s);

  std::array<std::array<ControlState, kPortCount>, kControlCount> states_{};
  std::array<uint8_t, kControlCount> counts_{};  // elements of each control
  uint64_t generation_ = 0;
};

}  // namespace qlm
