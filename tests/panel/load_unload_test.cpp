// Load and unload of the panel, and the address list.
#include "panel_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;
using LoadUnload = PanelTest;

// Two names are listed and only the first is opened. The whole call list is compared, so the
// supply command must come after the open, exactly once, with nothing else sent.
TEST_F(LoadUnload, AnAdapterFoundSetsTheSupplyBitOnceAfterTheOpen) {
  fake.free_names = "first,second";
  form.Form_Load();
  EXPECT_EQ(status_line(), "USB to I2C interface found");
  EXPECT_EQ(fake.calls, (std::vector<Call>{{"ListFreeDevices", 1},
                                           {"OpenDeviceByName:first"},
                                           {"MiscCommand", kMiscEepromSupply, 1, 0, 0}}));
  // Load sets address value 2, which is 7-bit 1, the first list entry. The mode list is usable at
  // once, but both read buttons wait for a mode to be picked.
  EXPECT_EQ(form.bus_address_value(), 2);
  EXPECT_TRUE(controls().enabled(C::mode_list));
  EXPECT_FALSE(controls().enabled(C::auto_read));
  EXPECT_FALSE(controls().enabled(C::read_from_device_register_0));
  EXPECT_EQ(form.auto_read_flag(), kFalse);
  EXPECT_TRUE(errors.str().empty());
}

// The two ways load can end without an adapter: nothing is listed, or one is listed and its open
// returns a non-zero status.
struct NoAdapterCase {
  const char* what;
  int32_t count;
  int16_t open_status;
  friend void PrintTo(const NoAdapterCase& c, std::ostream* os) { *os << c.what; }
};

class NoAdapter : public PanelTest, public ::testing::WithParamInterface<NoAdapterCase> {};

// Both cases must end in the same state. Not finding an adapter is an ordinary outcome shown on
// the status line, so nothing goes to the error stream, and the address list stays usable.
TEST_P(NoAdapter, ReportsItAndDisablesTheModeList) {
  fake.free_count = GetParam().count;
  fake.open_status = GetParam().open_status;
  form.Form_Load();
  EXPECT_EQ(status_line(), "Unable to find USB to I2C interface");
  EXPECT_FALSE(controls().enabled(C::mode_list));
  EXPECT_TRUE(misc_calls(kMiscEepromSupply).empty());
  EXPECT_EQ(form.bus_address_value(), 2);
  EXPECT_FALSE(controls().enabled(C::auto_read));
  EXPECT_FALSE(controls().enabled(C::read_from_device_register_0));
  EXPECT_TRUE(controls().enabled(C::I2CAddress));
  EXPECT_TRUE(errors.str().empty());

  // The tick goes on sending its keep-alive, and only that.
  fake.calls.clear();
  form.Timer1_Timer();
  form.Timer1_Timer();
  EXPECT_EQ(fake.calls, (std::vector<Call>{{"MiscCommand", kMiscByteRead, 1, 0, 0},
                                           {"MiscCommand", kMiscByteRead, 1, 0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoAdapter,
                         ::testing::Values(NoAdapterCase{"none listed", 0, 0},
                                           NoAdapterCase{"open fails", 1, 3}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the blank in the case's description rules it out as a name.
                           return std::string(info.param.count == 0 ? "NoneListed" : "OpenFails");
                         });

// The raised text is not set here, so only the start of the status line is compared; rfind with
// position 0 matches at the beginning or not at all.
TEST_F(LoadUnload, AnErrorWhileListingIsReportedAndLeavesThePanelIdle) {
  fake.raise_in = "ListFreeDevices";
  form.Form_Load();
  EXPECT_EQ(status_line().rfind("Adapter error: ", 0), 0u) << status_line();
  EXPECT_FALSE(controls().enabled(C::mode_list));
  EXPECT_TRUE(misc_calls(kMiscEepromSupply).empty());
  EXPECT_EQ(form.bus_address_value(), 2);
}

// Whether the open at load failed or succeeded, unload closes once and then
// destroys the host.
struct UnloadCase {
  const char* name;
  int32_t free_count;  // adapters listed at load: 0 makes the open fail
};

class UnloadAfterLoad : public LoadUnload, public ::testing::WithParamInterface<UnloadCase> {};

// The calls made by the load are cleared, so the list holds what unload does. The close has to
// come before the control is destroyed, and it is sent even when the open had failed.
TEST_P(UnloadAfterLoad, ClosesOnceThenDestroysTheHost) {
  fake.free_count = GetParam().free_count;
  form.Form_Load();
  fake.calls.clear();
  form.Form_Unload();
  EXPECT_EQ(fake.calls, (std::vector<Call>{{"CloseDevices"}, {"~control"}}));
  EXPECT_FALSE(frmUSB_exists());
}

INSTANTIATE_TEST_SUITE_P(Opens, UnloadAfterLoad,
                         ::testing::Values(UnloadCase{"AfterAFailedOpen", 0},
                                           UnloadCase{"AfterASuccessfulOpen", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exception from the close must not skip the destruction that follows it, or the host would
// outlive the panel. The error still reaches the status line.
TEST_F(LoadUnload, AnErrorAtCloseStillDestroysTheHost) {
  form.Form_Load();
  fake.raise_in = "CloseDevices";
  fake.raise_text = "adapter vanished";
  form.Form_Unload();
  EXPECT_FALSE(frmUSB_exists());
  EXPECT_EQ(status_line(), "Adapter error: adapter vanished");
}

// The exception ends the search for an adapter but not the load: the address is set to 2 as usual,
// and no supply command is sent.
TEST_F(LoadUnload, AnErrorDuringLoadIsReportedAndTheAddressStillSet) {
  fake.raise_in = "ListFreeDevices";
  fake.raise_text = "no USB";
  form.Form_Load();
  EXPECT_EQ(status_line(), "Adapter error: no USB");
  EXPECT_EQ(form.bus_address_value(), 2);
  EXPECT_TRUE(misc_calls(kMiscEepromSupply).empty());
}

// Entry n gives address value 2 * n, from 2 up to 62, leaving the R/W bit clear. The empty call
// list shows that a pick only stores the address, which the next transfer then uses.
TEST_F(LoadUnload, TheAddressListSetsTwiceTheAddressAndSendsNothing) {
  form.Form_Load();
  fake.calls.clear();
  for (int n = 1; n <= 31; ++n) {
    pick_address(n);
    EXPECT_EQ(form.bus_address_value(), 2 * n) << n;
  }
  // Jumping from one end of the list to the other and back shows that the value depends on the
  // entry alone, not on the one before it.
  pick_address(1);
  EXPECT_EQ(form.bus_address_value(), 2);
  pick_address(31);
  EXPECT_EQ(form.bus_address_value(), 62);
  EXPECT_TRUE(fake.calls.empty());
}

// The labels are found by kind in the control table, with every element of an array visited, so a
// value label added to the table is covered without changing this test.
TEST_F(LoadUnload, AsCreatedEveryValueLabelIsEmptyAndTheStatusLineIsAQuestionMark) {
  EXPECT_EQ(status_line(), "?");
  for (const ControlInfo& info : all_controls()) {
    if (info.kind != ControlKind::kValueLabel) continue;
    for (int e = 0; e < info.count; ++e) EXPECT_EQ(controls().text(info.id, e), "") << info.name;
  }
  form.Form_Load();
  EXPECT_NE(status_line(), "?");
}

}  // namespace
}  // namespace qlm::test

namespace qlm::test {
namespace {

// Port 4 is the first beyond 0 to 3, and code 2 is a good one, so the port alone is the reason to
// do nothing. The control model throws for such an element, but these methods return quietly and
// leave the generation as it was.
TEST_F(PanelTest, DisplayMethodsIgnoreAPortOutsideTheArrays) {
  const uint8_t port = 4, code = 2;
  const uint64_t before = controls().generation();
  form.display_class(port, code);
  form.display_fault(port, code);
  form.display_detect_status(port, code);
  EXPECT_EQ(controls().generation(), before);
}

}  // namespace
}  // namespace qlm::test
