// Which bridges the backend lists and opens, by what names.
#include "hid_fixture.h"
#include "hid_status.h"

namespace qlm::test {
namespace {

// Runs the backend over emulated bridges and keeps the text of the notices it gives. Each test
// adds the bridges it needs, so one that adds none sees an empty system.
class Listing : public ::testing::Test {
 protected:
  HidSettings settings(const std::string& bridge = {}) {
    HidSettings s;
    s.bridge = bridge;
    s.notices = [this](const AdapterNotice& n) { notices_.push_back(n.text); };
    return s;
  }
  std::string list(const std::string& bridge, int32_t& count) {
    auto link = make_hid_adapter(settings(bridge), bench_.system());
    // Both outputs start with values that no listing gives, so a test for an empty result also
    // proves that ListFreeDevices overwrote them.
    std::string names = "old";
    count = -1;
    link->ListFreeDevices(1, count, names);
    return names;
  }

  // The models are constructed from this bus, so it has to stay declared before them.
  emu::ChipBus bus_;
  emu::Cp2112Model cp2112_{bus_}, second_cp2112_{bus_};
  emu::Mcp2221Model mcp2221_{bus_};
  EmulatedBench bench_;
  std::vector<std::string> notices_;
};

// The bridges are added in the reverse of the expected order, and the MCP2221 has the lowest path,
// so neither the order of adding nor that of the paths explains the result. The bridge with an
// empty serial number is listed with its kind and path only.
TEST_F(Listing, BothKindsWithSerialAndPathCp2112First) {
  bench_.add("m", mcp2221_, "/emu/hidraw0", "M-7");
  bench_.add("c2", second_cp2112_, "/emu/hidraw2", "");
  bench_.add("c1", cp2112_, "/emu/hidraw1", "C-1");
  int32_t count = 0;
  EXPECT_EQ(list("", count),
            "CP2112 C-1 on /emu/hidraw1,CP2112 on /emu/hidraw2,MCP2221 M-7 on /emu/hidraw0");
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(notices_.empty());
}

struct BusCase {
  const char* bus;
  const char* listed;
  friend void PrintTo(const BusCase& c, std::ostream* os) { *os << "--bus \"" << c.bus << '"'; }
};

class ListingByBus : public Listing, public ::testing::WithParamInterface<BusCase> {};

TEST_P(ListingByBus, BusNamesOneBridgeBySerialOrPathOnly) {
  bench_.add("c1", cp2112_, "/emu/hidraw1", "C-1");
  bench_.add("m", mcp2221_, "/emu/hidraw0", "M-7");
  int32_t count = 0;
  EXPECT_EQ(list(GetParam().bus, count), GetParam().listed);
  // An empty expected list stands for no match, so the count follows from the text: 1 for a name,
  // 0 for none.
  EXPECT_EQ(count, *GetParam().listed ? 1 : 0);
}

// The last case is the whole listed name, which opens a bridge but does not select one here.
INSTANTIATE_TEST_SUITE_P(Cases, ListingByBus,
                         ::testing::Values(BusCase{"M-7", "MCP2221 M-7 on /emu/hidraw0"},
                                           BusCase{"/emu/hidraw1", "CP2112 C-1 on /emu/hidraw1"},
                                           BusCase{"C-", ""},              // no prefixes
                                           BusCase{"hidraw1", ""},         // nor path tails
                                           BusCase{"CP2112 C-1 on /emu/hidraw1", ""}));

// A Windows device path has backslashes, which the list doubles: --bus takes
// a path or serial number as the system gives it and as the list shows it.
struct ShownCase {
  const char* bus;
  bool picks;
  friend void PrintTo(const ShownCase& c, std::ostream* os) { *os << "--bus \"" << c.bus << '"'; }
};

class ListingByShownText : public Listing, public ::testing::WithParamInterface<ShownCase> {};

// Raw strings, so each backslash counts as written: the path starts with two, its listed form with
// four.
constexpr const char* kWindowsPath = R"(\\?\hid#vid_10c4&pid_ea90#0&c1&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030})";
constexpr const char* kWindowsPathListed =
    R"(\\\\?\\hid#vid_10c4&pid_ea90#0&c1&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030})";

TEST_P(ListingByShownText, BusTakesWhatTheListShows) {
  bench_.add("c1", cp2112_, kWindowsPath, R"(C\1)");
  int32_t count = 0;
  const std::string all = list("", count);
  // The serial number is escaped like the path: C\1 is listed as C\\1.
  EXPECT_EQ(all, std::string(R"(CP2112 C\\1 on )") + kWindowsPathListed);
  // The full list holds just this bridge, so a bus that picks it must give the same text again.
  EXPECT_EQ(list(GetParam().bus, count), GetParam().picks ? all : "");
  EXPECT_EQ(count, GetParam().picks ? 1 : 0);
}

// A text matches if it equals the plain or the fully escaped form. With serial number C\1, one
// backslash and two both match, but three match neither.
INSTANTIATE_TEST_SUITE_P(Cases, ListingByShownText,
                         ::testing::Values(ShownCase{kWindowsPath, true}, ShownCase{kWindowsPathListed, true},
                                           ShownCase{R"(C\1)", true}, ShownCase{R"(C\\1)", true},
                                           // half escaped is neither form
                                           ShownCase{R"(\\?\\hid#vid_10c4&pid_ea90#0&c1&0&0#{4d1e55b2-f16f-11cf-88cb-)"
                                                     R"(001111000030})",
                                                     false},
                                           ShownCase{R"(C\\\1)", false}));

TEST_F(Listing, AnUnmatchedBusSaysWhatThereIs) {
  bench_.add("c1", cp2112_, "/emu/hidraw1", "C-1");
  int32_t count = 0;
  // The escape byte must reach the notice as the four visible characters \x1B, so that a mistyped
  // argument cannot send a control sequence to the terminal.
  EXPECT_EQ(list("X\x1b[2J", count), "");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], "no CP2112 or MCP2221 bridge has the serial number or path \"X\\x1B[2J\"; "
                         "found: CP2112 C-1 on /emu/hidraw1");
}

// What --bus is checked against before any window or transfer: one bridge
// by serial number or path, or a one-line reason.
struct ResolveCase {
  const char* bus;
  const char* error;  // empty: accepted
  friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << "--bus \"" << c.bus << '"'; }
};

class ResolvingBus : public Listing, public ::testing::WithParamInterface<ResolveCase> {};

// Two bridges share the serial number TWIN, so only their paths tell them apart. The path
// /emu/hidraw2 is accepted while TWIN is refused, with both candidates in the message.
TEST_P(ResolvingBus, NamesExactlyOneBridgeOrSaysWhy) {
  bench_.add("c1", cp2112_, "/emu/hidraw1", "TWIN");
  bench_.add("c2", second_cp2112_, "/emu/hidraw2", "TWIN");
  bench_.add("m", mcp2221_, "/emu/hidraw0", "M-7");
  std::string error;
  const auto system = bench_.system();
  // The result and the message have to agree: true goes with an empty error, false with a reason.
  EXPECT_EQ(resolve_bridge(settings(GetParam().bus), *system, error), *GetParam().error == '\0');
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvingBus,
    ::testing::Values(
        ResolveCase{"", ""}, ResolveCase{"M-7", ""}, ResolveCase{"/emu/hidraw2", ""},
        ResolveCase{"TWIN",
                    "\"TWIN\" is the serial number of 2 bridges: CP2112 TWIN on /emu/hidraw1, CP2112 TWIN on "
                    "/emu/hidraw2; name one by its device path"},
        ResolveCase{"NOPE",
                    "no CP2112 or MCP2221 bridge has the serial number or path \"NOPE\"; found: CP2112 TWIN on "
                    "/emu/hidraw1, CP2112 TWIN on /emu/hidraw2, MCP2221 M-7 on /emu/hidraw0"}));

// Uses a bench of its own without devices, to check that the message ends in "none" and not in an
// empty list.
TEST(ResolvingBusAlone, NoBridgeAtAllSaysNone) {
  EmulatedBench empty;
  HidSettings s;
  s.bridge = "SN";
  std::string error;
  EXPECT_FALSE(resolve_bridge(s, *empty.system(), error));
  EXPECT_EQ(error, "no CP2112 or MCP2221 bridge has the serial number or path \"SN\"; found: none");
}

// Without a bus setting an empty list still gives one notice, so the user is not left with a blank
// list and no reason.
TEST_F(Listing, NoBridgeAtAllIsExplained) {
  int32_t count = 0;
  EXPECT_EQ(list("", count), "");
  EXPECT_EQ(count, 0);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("no CP2112 or MCP2221 HID bridge found"), std::string::npos);
}

// A system whose HID library could not be loaded: it lists nothing and says why.
class UnloadableHid final : public hid::HidSystem {
 public:
  // An empty result alone would look like a system without bridges; the text from unavailable() is
  // what tells the two apart.
  std::vector<hid::HidDeviceInfo> devices(uint16_t, uint16_t) override { return {}; }
  std::unique_ptr<hid::HidPort> open(const std::string&, std::string& error) override {
    error = unavailable();
    return nullptr;
  }
  std::string unavailable() const override { return "cannot load libhid.so.0: not found"; }
};

TEST_F(Listing, AnUnloadableLibrarySaysSoInsteadOfNoBridge) {
  // With a bus named, the missing library must still be the reason given, not that no bridge
  // matches.
  for (const std::string bus : {"", "SN"}) {
    // The fixture's notices outlive each link, so without this the second pass would compare two
    // notices with one.
    notices_.clear();
    auto link = make_hid_adapter(settings(bus), std::make_unique<UnloadableHid>());
    int32_t count = -1;
    std::string names = "old";
    link->ListFreeDevices(1, count, names);
    EXPECT_EQ(count, 0) << bus;
    EXPECT_EQ(names, "") << bus;
    EXPECT_EQ(notices_, std::vector<std::string>{
                            "cannot load libhid.so.0: not found (the HID backend needs hidapi installed)"})
        << bus;
  }
  std::string error;
  UnloadableHid system;
  // Here the reason comes back bare; the hint about installing hidapi belongs to the notice of the
  // listing.
  EXPECT_FALSE(resolve_bridge(settings("SN"), system, error));
  EXPECT_EQ(error, "cannot load libhid.so.0: not found");
  EXPECT_TRUE(resolve_bridge(settings(""), system, error));  // no --bus: nothing to check yet
}

// The serial number holds a comma, an escape byte and a backslash. A bare comma would split one
// bridge into two entries, so it becomes \x2C; the backslash is doubled, so an escape cannot be
// confused with the same characters in a serial number.
TEST_F(Listing, SerialsCannotBreakTheListOrTheTerminal) {
  bench_.add("c1", cp2112_, "/emu/hidraw1", "A,B\x1b[2J\\");
  int32_t count = 0;
  EXPECT_EQ(list("", count), "CP2112 A\\x2CB\\x1B[2J\\\\ on /emu/hidraw1");
  EXPECT_EQ(count, 1);
  // The escaped name is also the one that opens.
  auto link = make_hid_adapter(settings(), bench_.system());
  EXPECT_EQ(link->OpenDeviceByName("CP2112 A\\x2CB\\x1B[2J\\\\ on /emu/hidraw1"), 0);
}

TEST_F(Listing, OpeningAnUnlistedNameFailsAndSaysSo) {
  bench_.add("c1", cp2112_, "/emu/hidraw1", "C-1");
  auto link = make_hid_adapter(settings(), bench_.system());
  EXPECT_EQ(link->OpenDeviceByName("CP2112 C-2 on /emu/hidraw1"), hid::kStatusNotFound);
  EXPECT_EQ(link->OpenDeviceByName(""), hid::kStatusNotFound);
  // Each of the two failed opens gives its own notice, the one with the empty name included.
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0], "no HID bridge named \"CP2112 C-2 on /emu/hidraw1\"");
  int16_t data = 0;
  // A failed open leaves no bridge open, so a transfer returns a status and does not throw.
  EXPECT_EQ(link->MiscCommand(kMiscByteRead, 10, 0, data), hid::kStatusNotOpen);
}

}  // namespace
}  // namespace qlm::test
