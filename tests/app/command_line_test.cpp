// Parsing the panel's command line.
#include <gtest/gtest.h>

#include "command_line.h"

namespace qlm::test {
namespace {

ParsedCommandLine parse(std::vector<std::string> args) { return parse_command_line(args); }

TEST(CommandLine, NoArgumentsMeansTheFirstUsbBridgeWithoutTrace) {
  const ParsedCommandLine p = parse({});
  EXPECT_EQ(p.error, "");
  EXPECT_FALSE(p.options.simulate);
  EXPECT_EQ(p.options.trace_path, "");
  EXPECT_EQ(p.options.bus, "");
  EXPECT_FALSE(p.options.help);
  EXPECT_FALSE(p.options.version);
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  EXPECT_EQ(version_text(), "qlm6610-panel 1.0.0\n");
  const std::string usage = usage_text();
  EXPECT_EQ(usage.rfind("Usage: qlm6610-panel", 0), 0u);
  for (const char* option : {"--simulate", "--bus", "--trace", "--log", "--telemetry", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(CommandLine, ValuesInBothForms) {
  struct Case {
    std::vector<std::string> args;
    std::string trace, bus;
    bool simulate;
  };
  for (const Case& c : {Case{{"--trace", "t.log"}, "t.log", "", false},
                        Case{{"--trace=t.log"}, "t.log", "", false},
                        Case{{"--trace=a=b"}, "a=b", "", false},
                        Case{{"--bus", "/dev/i2c-3"}, "", "/dev/i2c-3", false},
                        Case{{"--bus=3"}, "", "3", false},
                        Case{{"--simulate", "--trace", "x"}, "x", "", true},
                        Case{{"--trace", "a", "--trace", "b"}, "b", "", false}}) {
    const ParsedCommandLine p = parse(c.args);
    EXPECT_EQ(p.error, "") << c.args[0];
    EXPECT_EQ(p.options.trace_path, c.trace) << c.args[0];
    EXPECT_EQ(p.options.bus, c.bus) << c.args[0];
    EXPECT_EQ(p.options.simulate, c.simulate) << c.args[0];
  }
}

TEST(CommandLine, LogAndTelemetry) {
  EXPECT_EQ(parse({}).options.log_path, "");
  EXPECT_FALSE(parse({}).options.telemetry);
  for (const auto& args : {std::vector<std::string>{"--log", "m.csv", "--telemetry"},
                           std::vector<std::string>{"--telemetry", "--log=m.csv"}}) {
    const ParsedCommandLine p = parse(args);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.log_path, "m.csv");
    EXPECT_TRUE(p.options.telemetry);
  }
  for (const auto& args : {std::vector<std::string>{"--log"}, std::vector<std::string>{"--log="},
                           std::vector<std::string>{"--log", "--telemetry"}}) {
    const ParsedCommandLine p = parse(args);
    EXPECT_EQ(p.error, "option --log needs a value");
    EXPECT_TRUE(p.show_usage);
  }
  EXPECT_EQ(parse({"--telemetry=1"}).error, "unknown option '--telemetry=1'");
}

TEST(CommandLine, AnUnknownOptionIsNamedAndShowsUsage) {
  for (const char* arg : {"--bogus", "-x", "simulate", "--tracefile", "--simulate=1", ""}) {
    const ParsedCommandLine p = parse({"--simulate", arg});
    EXPECT_EQ(p.error, std::string("unknown option '") + arg + "'");
    EXPECT_TRUE(p.show_usage);
  }
}

TEST(CommandLine, AMissingValueIsAnError) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  for (const Case& c : {Case{{"--trace"}, "option --trace needs a value"},
                        Case{{"--trace="}, "option --trace needs a value"},
                        Case{{"--simulate", "--trace", ""}, "option --trace needs a value"},
                        Case{{"--bus"}, "option --bus needs a value"},
                        Case{{"--trace", "--simulate"}, "option --trace needs a value"},
                        Case{{"--bus="}, "option --bus needs a value"}}) {
    const ParsedCommandLine p = parse(c.args);
    EXPECT_EQ(p.error, c.error) << c.args.back();
    EXPECT_TRUE(p.show_usage);
  }
}

TEST(CommandLine, BusCannotBeCombinedWithSimulate) {
  for (const auto& args : {std::vector<std::string>{"--bus", "3", "--simulate"},
                           std::vector<std::string>{"--simulate", "--bus=3"}}) {
    const ParsedCommandLine p = parse(args);
    EXPECT_EQ(p.error, "--bus names a real bus and cannot be used with --simulate");
    EXPECT_TRUE(p.show_usage);
  }
}

}  // namespace
}  // namespace qlm::test
