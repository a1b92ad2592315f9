/*
 * Checks the two parsers for addresses given as text, one for a module on a bus and one for the
 * address to listen on. Both return an optional and take an error string by reference, so the
 * tables pair accepted texts with the parts they split into, and refused ones with a failure. For
 * modules a flag also decides whether the simulated bus may be used, and part of the error text is
 * checked. The last test runs the built-in listen default through the same parser.
 */
#include "module_address.h"

#include <gtest/gtest.h>

#include "listen_address.h"

namespace qlm {
namespace {

struct GoodModule {
  const char* text;
  // `simulate` is the flag passed to the parser and `simulated` the result expected for the
  // module. They differ where the flag is on but the text names a real bus.
  bool simulate;
  bool simulated;
  const char* bus;
  int address;
  const char* label;
  friend void PrintTo(const GoodModule& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ModuleAddressAccepted : public ::testing::TestWithParam<GoodModule> {};

TEST_P(ModuleAddressAccepted, SplitsBusAndAddress) {
  const GoodModule& c = GetParam();
  std::string error;
  const auto module = parse_module_address(c.text, c.simulate, error);
  // Fatal, because the lines below dereference the result.
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->simulated, c.simulated);
  EXPECT_EQ(module->bus, c.bus);
  EXPECT_EQ(module->address, c.address);
  // The label is not always the bus: a simulated module has an empty bus but the label "sim",
  // which keeps the two kinds apart in output.
  EXPECT_EQ(module->bus_label(), c.label);
}

// 1 and 31 are the two ends of the address range, and "0x1f" shows that hexadecimal is read as
// well, again 31. In "usb:1-1.2:7" the split at the last colon leaves the bus "usb:1-1.2";
// splitting at the first would leave "usb".
INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleAddressAccepted,
    ::testing::Values(GoodModule{"sim:1", true, true, "", 1, "sim"},
                      GoodModule{"sim:31", true, true, "", 31, "sim"},
                      GoodModule{"/dev/i2c-3:5", false, false, "/dev/i2c-3", 5, "/dev/i2c-3"},
                      GoodModule{"3:0x1f", false, false, "3", 31, "3"},
                      // --simulate allows sim: modules; a real bus stays a real bus.
                      GoodModule{"/dev/i2c-1:2", true, false, "/dev/i2c-1", 2, "/dev/i2c-1"},
                      // Adapter names hold blanks and colons; the address is after the last.
                      GoodModule{"CP2112 SMBus Bridge on hidraw0:2", false, false,
                               "CP2112 SMBus Bridge on hidraw0", 2,
                               "CP2112 SMBus Bridge on hidraw0"},
                      GoodModule{"usb:1-1.2:7", false, false, "usb:1-1.2", 7, "usb:1-1.2"}));

struct BadModule {
  const char* text;
  bool simulate;
  const char* says;  // part of the error
  friend void PrintTo(const BadModule& c, std::ostream* os) {
    *os << '"' << c.text << '"' << (c.simulate ? " with --simulate" : "");
  }
};

class ModuleAddressRefused : public ::testing::TestWithParam<BadModule> {};

TEST_P(ModuleAddressRefused, SaysWhy) {
  const BadModule& c = GetParam();
  std::string error;
  EXPECT_FALSE(parse_module_address(c.text, c.simulate, error));
  // Only a part of the message is matched, so the wording around it can change without breaking
  // the cases.
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

// Without a colon or without a bus the form itself is wrong; with both present the complaint is
// about the number. 0 and 32 lie just outside the range, while "1.5" and "0x" start like numbers
// but have to be refused as a whole.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleAddressRefused,
                         ::testing::Values(BadModule{"sim:1", false, "needs --simulate"},
                                           BadModule{"nocolon", true, "is not BUS:ADDRESS"},
                                           BadModule{":5", true, "is not BUS:ADDRESS"},
                                           BadModule{"3:", false, "from 1 to 31"},
                                           BadModule{"3:0", false, "from 1 to 31"},
                                           BadModule{"3:32", false, "from 1 to 31"},
                                           BadModule{"3:-1", false, "from 1 to 31"},
                                           BadModule{"3:1.5", false, "from 1 to 31"},
                                           BadModule{"3:0x", false, "from 1 to 31"},
                                           BadModule{"sim:one", true, "from 1 to 31"}));

struct ListenCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
  friend void PrintTo(const ListenCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ListenAddressParse : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenAddressParse, HostAndPort) {
  const ListenCase& c = GetParam();
  std::string error;
  const auto address = parse_listen_address(c.text, error);
  // Compares success with the expectation in both directions and stops on a mismatch, so the code
  // below never dereferences an empty result.
  ASSERT_EQ(address.has_value(), c.ok) << error;
  if (!c.ok) {
    // A refusal has to come with a reason; the wording is left open here.
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
}

// An IPv6 host needs brackets, which are not part of the resulting host: "[::1]:9610" gives "::1",
// while "::1:9610" is refused because it does not show where the port starts. Ports 0 and 65535
// are accepted and 65536 is not. A service name such as "http" is no port.
INSTANTIATE_TEST_SUITE_P(Addresses, ListenAddressParse,
                         ::testing::Values(ListenCase{"127.0.0.1:9610", true, "127.0.0.1", 9610},
                                           ListenCase{"[::1]:9610", true, "::1", 9610},
                                           ListenCase{"localhost:0", true, "localhost", 0},
                                           ListenCase{"0.0.0.0:65535", true, "0.0.0.0", 65535},
                                           ListenCase{"::1:9610", false, "", 0},
                                           ListenCase{"127.0.0.1", false, "", 0},
                                           ListenCase{":9610", false, "", 0},
                                           ListenCase{"127.0.0.1:65536", false, "", 0},
                                           ListenCase{"127.0.0.1:http", false, "", 0},
                                           ListenCase{"127.0.0.1:", false, "", 0}));

TEST(ListenAddressParse, DefaultIsLoopback) {
  std::string error;
  // The default passes through the parser like any given address, so this also fails if the
  // constant stops being valid. With the loopback host, other machines cannot connect unless a
  // different address is chosen.
  const auto address = parse_listen_address(kDefaultListen, error);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "127.0.0.1");
  EXPECT_EQ(address->port, 9610);
}

}  // namespace
}  // namespace qlm
