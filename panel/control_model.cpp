/*
 * Keeps what the panel's controls currently show and counts real changes to it. A setter fetches
 * its element through the bounds check, assigns only when the new value differs, and then raises
 * the element's revision and the model's generation together. A view can therefore compare
 * generations first, and revisions only when the generation has moved.
 */
#include "control_model.h"

#include <stdexcept>
#include <string>

namespace qlm {

ControlModel::ControlModel() {
  for (const ControlInfo& info : all_controls()) {
    // Rows have room for a full per-port array even when the control is single; this count is what
    // makes mutable_state refuse element 1 of a single control.
    counts_[index_of(info.id)] = static_cast<uint8_t>(info.count);
    for (int element = 0; element < info.count; ++element) {
      ControlState& s = states_[index_of(info.id)][element];
      s.text = std::string(info.text);
      // Per-port write buttons are captioned with their port number.
      if (info.kind == ControlKind::kButton && info.count == kPortCount)
        s.text = std::to_string(element + 1);
      s.enabled = info.enabled_at_creation;
    }
  }
  // Uses the ordinary setter, so it needs counts_ filled by the loop above, and it leaves the
  // generation of a new model at 1, not 0.
  set_tool_tip(ControlId::mode_list, 0, "Mode select");
}

void ControlModel::refuse(ControlId id, int element) const {
  throw std::out_of_range(std::string(control_info(id).name) + " has no element " +
                          std::to_string(element));
}

namespace {

// Changes one field of a control; true when it really changed.
template <typename Field, typename Value>
bool change(Field& field, const Value& value) {
  if (field == value) return false;
  field = Field(value);
  return true;
}

}  // namespace

void ControlModel::touch(ControlState& s) {
  ++s.revision;
  ++generation_;
}

void ControlModel::set_text(ControlId id, int element, std::string_view text) {
  ControlState& s = mutable_state(id, element);
  if (change(s.text, text)) touch(s);
}

void ControlModel::set_tool_tip(ControlId id, int element, std::string_view tip) {
  ControlState& s = mutable_state(id, element);
  if (change(s.tool_tip, tip)) touch(s);
}

void ControlModel::set_checked(ControlId id, int element, int value) {
  ControlState& s = mutable_state(id, element);
  if (change(s.checked, value)) touch(s);
}

void ControlModel::set_selected(ControlId id, int element, int position) {
  ControlState& s = mutable_state(id, element);
  if (change(s.selected, position)) touch(s);
}

void ControlModel::set_enabled(ControlId id, int element, bool enabled) {
  ControlState& s = mutable_state(id, element);
  if (change(s.enabled, enabled)) touch(s);
}

}  // namespace qlm
