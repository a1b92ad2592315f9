/*
 * Turns each event into a call of the matching Form1 handler, on a form that load borrows and
 * close lets go. The event calls use that pointer untested, so they belong between load and close.
 */
#include "direct_front_end.h"

namespace qlm::reliability {

using C = ControlId;

void DirectFrontEnd::load(Form1& form) {
  form_ = &form;
  form.Form_Load();
}

void DirectFrontEnd::close() {
  form_->Form_Unload();
  form_ = nullptr;
}

void DirectFrontEnd::tick() { form_->Timer1_Timer(); }

// A control outside these six is ignored. The single buttons have no use for element.
void DirectFrontEnd::press(ControlId button, int element) {
  const auto index = static_cast<int16_t>(element);
  switch (button) {
    case C::auto_read: form_->auto_read_Click(); break;
    case C::read_from_device_register_0: form_->read_from_device_register_0_Click(); break;
    case C::write_to_register_01: form_->write_to_register_01_Click(); break;
    case C::write_to_register_1111: form_->write_to_register_1111_Click(); break;
    case C::write_to_register_10: form_->write_to_register_10_Click(index); break;
    case C::write_to_register_11: form_->write_to_register_11_Click(index); break;
    default: break;
  }
}

void DirectFrontEnd::pick(ControlId list, int row) {
  // The row is selected before the click handler runs, as a click in a real list would leave it.
  form_->user_select(list, 0, row);
  if (list == C::mode_list)
    form_->mode_list_Click();
  else
    form_->I2CAddress_Click();
}

void DirectFrontEnd::set_checked(ControlId box, int element, bool value) {
  form_->user_set_checked(box, element, value);
}

void DirectFrontEnd::select(ControlId list, int element, int position) {
  form_->user_select(list, element, position);
}

}  // namespace qlm::reliability
