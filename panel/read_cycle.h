#pragma once
// The panel's read cycle: the chip's read sequence, each byte shown in its
// controls as it arrives, with the panel's display rules: the zeroing of a
// searching or disabled port outside "Power Management" and the enabled rule
// of the legacy-voltage, classification-current and temperature rows. An
// error raised by the adapter ends the cycle where it happens; the controls
// updated so far keep their new contents.
#include <cstdint>

#include "adapter_control.h"
#include "control_model.h"
#include "reading.h"

namespace qlm {

// Returns the reading the cycle showed.
Reading run_read_cycle(ControlModel& controls, int16_t& bus_address, AdapterControl& link);

// Code-to-text: set element `port` of the label array to the code's text; a
// code above 7 changes nothing.
void display_class(ControlModel& controls, const uint8_t& port, const uint8_t& code);
void display_fault(ControlModel& controls, const uint8_t& port, const uint8_t& code);
void display_detect_status(ControlModel& controls, const uint8_t& port, const uint8_t& code);

}  // namespace qlm
