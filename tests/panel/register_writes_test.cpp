// Packing the four control registers and sending them.
#include <gtest/gtest.h>

#include <ostream>

#include "fake_adapter.h"
#include "chip.h"
#include "register_writes.h"

namespace qlm::test {
namespace {

using C = ControlId;

// One row of the packing table: the boxes to check and the list position go into a control model,
// and the last two fields are what the adapter must then receive. The expected register_byte is
// register_number * 8 + port with the port counted from 0, so register 3 on port 2 gives 26 and
// register 15 on port 0 gives 120.
struct PackCase {
  const char* what;
  int register_number;
  int port;
  std::vector<ControlId> checked;
  int function;  // selected position of the port's function list
  int16_t register_byte;
  int16_t value;
  // GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw
  // bytes of the struct when a case fails.
  friend void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }
};

class Packing : public ::testing::TestWithParam<PackCase> {};

TEST_P(Packing, SendsTheRegistersControlsAsOneByte) {
  const PackCase& c = GetParam();
  ControlModel controls;
  // Lists start with nothing selected, and a register 2 write is refused in that state, so each
  // port gets position 0 before the tested port gets its own.
  for (int p = 0; p < 4; ++p) controls.set_selected(C::function_combo_box, p, 0);
  // A control that exists once lives at index 0 whatever the port; a per-port control is checked
  // at the tested port only.
  for (ControlId id : c.checked) controls.set_checked(id, control_info(id).count == 1 ? 0 : c.port, 1);
  controls.set_selected(C::function_combo_box, c.port, c.function);
  // Copied after the last change, so a differing generation below could only come from packing or
  // writing.
  const ControlModel untouched = controls;
  FakeAdapter fake;
  int16_t bus = 14;

  EXPECT_EQ(pack_register(controls, c.register_number, c.port), c.value);
  EXPECT_TRUE(write_register(controls, bus, fake, c.register_number, c.port));

  // Comparing the whole vector also proves that exactly one transfer was made. The parentheses
  // around Call keep the preprocessor from splitting the braces at their commas.
  EXPECT_EQ(fake.calls, std::vector<Call>{(Call{"MiscCommand", kMiscByteWrite, 14, c.register_byte, c.value})});
  EXPECT_EQ(controls.generation(), untouched.generation());
  EXPECT_EQ(bus, 14);
}

// The single-box rows pin a bit each, and the full rows pin the sum. Register 2 mixes both kinds:
// the list position fills the low four bits, disconnect_disable adds 16 and
// discovery_fault_disable adds 32, so position 11 with the latter gives 43, and position 15 with
// both gives 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, Packing,
    ::testing::Values(
        PackCase{"register 1 all six", 1, 0,
                 {C::tsd_fault, C::ac_high, C::ac_low, C::uv_ov_faults_disable,
                  C::all_channels_disable, C::software_reset},
                 0, 8, 63},
        PackCase{"register 1 none", 1, 0, {}, 0, 8, 0},
        PackCase{"register 1 tsd fault", 1, 0, {C::tsd_fault}, 0, 8, 32},
        PackCase{"register 1 software reset", 1, 0, {C::software_reset}, 0, 8, 1},
        PackCase{"register 15 all six", 15, 0,
                 {C::tsd_test, C::discovery_halt, C::discovery_timers_disable, C::por_disable,
                  C::dc_disconnect_timer_disable, C::ted_timer_disable},
                 0, 120, 126},
        PackCase{"register 15 tsd test", 15, 0, {C::tsd_test}, 0, 120, 64},
        PackCase{"register 15 ted timer", 15, 0, {C::ted_timer_disable}, 0, 120, 2},
        PackCase{"register 3 port 2 all four", 3, 2,
                 {C::port_enable, C::a_to_d_start, C::a_to_d_abort, C::class_power_limit_enable},
                 0, 26, 30},
        PackCase{"register 3 port 0 enable", 3, 0, {C::port_enable}, 0, 24, 16},
        PackCase{"register 3 port 3 limit", 3, 3, {C::class_power_limit_enable}, 0, 27, 2},
        PackCase{"register 2 port 3 both and spare 15", 2, 3,
                 {C::discovery_fault_disable, C::disconnect_disable}, 15, 19, 63},
        PackCase{"register 2 port 3 discovery 1", 2, 3, {}, 1, 19, 1},
        PackCase{"register 2 port 0 disable", 2, 0, {C::disconnect_disable}, 0, 16, 16},
        PackCase{"register 2 port 1 fault disable current", 2, 1, {C::discovery_fault_disable}, 11,
                 17, 43}),
    [](const auto& info) {
      std::string name = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and names
      // must be unique within the suite, so a new label must differ from the others and use no
      // other punctuation.
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(Packing, OtherPortsControlsDoNotLeakIn) {
  ControlModel controls;
  for (int p = 0; p < 4; ++p) {
    controls.set_selected(C::function_combo_box, p, 7);
    controls.set_checked(C::port_enable, p, 1);
    controls.set_checked(C::discovery_fault_disable, p, 1);
  }
  // Port 1 is now the only port without port_enable, so a result other than 0 for register 3 would
  // have come from a neighbour. Port 2 likewise keeps only its list position, 4.
  controls.set_checked(C::port_enable, 1, 0);
  controls.set_checked(C::discovery_fault_disable, 2, 0);
  controls.set_selected(C::function_combo_box, 2, 4);
  EXPECT_EQ(pack_register(controls, 3, 1), 0);
  EXPECT_EQ(pack_register(controls, 2, 2), 4);
  EXPECT_EQ(pack_register(controls, 2, 0), 32 + 7);
}

TEST(Packing, ARegisterTwoWriteWithoutAFunctionIsRefused) {
  ControlModel controls;  // lists start with no entry selected
  // With a box checked there is something to send, so the refusal can only be due to the missing
  // list selection.
  controls.set_checked(C::disconnect_disable, 1, 1);
  FakeAdapter fake;
  int16_t bus = 2;
  EXPECT_FALSE(write_register(controls, bus, fake, 2, 1));
  EXPECT_TRUE(fake.calls.empty());
  // The other registers need no list.
  EXPECT_TRUE(write_register(controls, bus, fake, 3, 1));
  EXPECT_EQ(fake.calls.size(), 1u);
}

// A true result means the write was issued, not that the adapter accepted it: the fake reports
// status 9 and the call still returns true.
TEST(Packing, TheWriteStatusIsNotExamined) {
  ControlModel controls;
  FakeAdapter fake;
  fake.transfer_status = 9;
  int16_t bus = 2;
  EXPECT_TRUE(write_register(controls, bus, fake, 1, 0));
  EXPECT_EQ(fake.calls.size(), 1u);  // no retry, no read-back
}

}  // namespace
}  // namespace qlm::test
