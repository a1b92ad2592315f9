#pragma once
// One read cycle against a chip whose registers a test placed: the registers
// to place, and what the panel's controls must show after one read cycle.
#include <gtest/gtest.h>

#include "control_model.h"

namespace qlm::vm {

struct PresetRegister {
  int reg, value;
};

inline constexpr PresetRegister kCyclePreset[] = {
    {0, 0x5B},   // faults of ports 1 and 3 (bits 4 and 6), revision 2, id 3
    {16, 0x23},  // port 1: discovery fault disable, function 3
    {32, 0x1A},  // port 1: class 3, fault "Thermal"
    {40, 0x02},  // port 1: "Power On"
    {64, 0x34}, {72, 0x92},  // port 1 voltage: active, raw 0x1234
    {120, 0x40},  // TSD test
};

inline void expect_cycle_decoded(const ControlModel& controls) {
  using C = ControlId;
  EXPECT_EQ(controls.checked(C::port_fault, 0), 1);
  EXPECT_EQ(controls.checked(C::port_fault, 1), 0);
  EXPECT_EQ(controls.checked(C::port_fault, 2), 1);
  EXPECT_EQ(controls.checked(C::port_fault, 3), 0);
  EXPECT_EQ(controls.text(C::chip_revision), "2");
  EXPECT_EQ(controls.text(C::chip_id), "3");
  EXPECT_EQ(controls.selected(C::function_combo_box, 0), 3);
  EXPECT_EQ(controls.checked(C::discovery_fault_disable, 0), 1);
  EXPECT_EQ(controls.text(C::class_label, 0), "Class 3");
  EXPECT_EQ(controls.text(C::fault_label, 0), "Thermal");
  EXPECT_EQ(controls.text(C::detect_status_label, 0), "Power On");
  EXPECT_EQ(controls.text(C::voltage_measurement_active, 0), "1");
  EXPECT_EQ(controls.text(C::voltage_raw, 0), "4660");
  EXPECT_EQ(controls.checked(C::tsd_test), 1);
}

}  // namespace qlm::vm
