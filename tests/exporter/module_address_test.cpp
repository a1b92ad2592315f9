#include "module_address.h"

#include <gtest/gtest.h>

#include "listen_address.h"

namespace qlm {
namespace {

struct GoodSpec {
  const char* text;
  bool simulate;
  bool simulated;
  const char* bus;
  int address;
  const char* label;
  friend void PrintTo(const GoodSpec& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ModuleSpecAccepted : public ::testing::TestWithParam<GoodSpec> {};

TEST_P(ModuleSpecAccepted, SplitsBusAndAddress) {
  const GoodSpec& c = GetParam();
  std::string error;
  const auto spec = parse_module_spec(c.text, c.simulate, error);
  ASSERT_TRUE(spec) << error;
  EXPECT_EQ(spec->simulated, c.simulated);
  EXPECT_EQ(spec->bus, c.bus);
  EXPECT_EQ(spec->address, c.address);
  EXPECT_EQ(spec->bus_label(), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, ModuleSpecAccepted,
    ::testing::Values(GoodSpec{"sim:1", true, true, "", 1, "sim"},
                      GoodSpec{"sim:31", true, true, "", 31, "sim"},
                      GoodSpec{"/dev/i2c-3:5", false, false, "/dev/i2c-3", 5, "/dev/i2c-3"},
                      GoodSpec{"3:0x1f", false, false, "3", 31, "3"},
                      // --simulate allows sim: specs; a real bus stays a real bus.
                      GoodSpec{"/dev/i2c-1:2", true, false, "/dev/i2c-1", 2, "/dev/i2c-1"},
                      // Adapter names hold blanks and colons; the address is after the last.
                      GoodSpec{"CP2112 SMBus Bridge on hidraw0:2", false, false,
                               "CP2112 SMBus Bridge on hidraw0", 2,
                               "CP2112 SMBus Bridge on hidraw0"},
                      GoodSpec{"usb:1-1.2:7", false, false, "usb:1-1.2", 7, "usb:1-1.2"}));

struct BadSpec {
  const char* text;
  bool simulate;
  const char* says;  // part of the error
  friend void PrintTo(const BadSpec& c, std::ostream* os) {
    *os << '"' << c.text << '"' << (c.simulate ? " with --simulate" : "");
  }
};

class ModuleSpecRefused : public ::testing::TestWithParam<BadSpec> {};

TEST_P(ModuleSpecRefused, SaysWhy) {
  const BadSpec& c = GetParam();
  std::string error;
  EXPECT_FALSE(parse_module_spec(c.text, c.simulate, error));
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(Specs, ModuleSpecRefused,
                         ::testing::Values(BadSpec{"sim:1", false, "needs --simulate"},
                                           BadSpec{"nocolon", true, "is not BUS:ADDRESS"},
                                           BadSpec{":5", true, "is not BUS:ADDRESS"},
                                           BadSpec{"3:", false, "from 1 to 31"},
                                           BadSpec{"3:0", false, "from 1 to 31"},
                                           BadSpec{"3:32", false, "from 1 to 31"},
                                           BadSpec{"3:-1", false, "from 1 to 31"},
                                           BadSpec{"3:1.5", false, "from 1 to 31"},
                                           BadSpec{"3:0x", false, "from 1 to 31"},
                                           BadSpec{"sim:one", true, "from 1 to 31"}));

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
  ASSERT_EQ(address.has_value(), c.ok) << error;
  if (!c.ok) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
}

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
  const auto address = parse_listen_address(kDefaultListen, error);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "127.0.0.1");
  EXPECT_EQ(address->port, 9610);
}

}  // namespace
}  // namespace qlm
