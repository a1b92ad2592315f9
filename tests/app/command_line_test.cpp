// Parsing the panel's command line.
#include <gtest/gtest.h>

#include <sstream>

#include "command_line.h"
#include "registered_backends.h"

namespace qlm::test {
namespace {

// Checks how the words of a command line become options or a single error text, and how the help
// text is laid out. Arguments go through parse, whose vector parameter lets a test write them as a
// braced list, and the test then reads the error, suggest_help and the options from the result.
// The simulated delay is looked at one step later, in what backend_options makes of the parsed
// options. Expected error texts are compared whole, so new wording in the parser needs the same
// change here. The tests share no state and can run in any order.
ParsedCommandLine parse(std::vector<std::string> args) { return parse_command_line(args); }

TEST(CommandLine, NoArgumentsMeansTheFirstUsbBridgeWithoutTrace) {
  const ParsedCommandLine p = parse({});
  EXPECT_EQ(p.error, "");
  EXPECT_FALSE(p.options.names(simulated_backend()));
  // An empty string stands for an option that was not given. It cannot be mistaken for a given
  // one, because an empty value such as "--trace=" is refused as missing.
  EXPECT_EQ(p.options.trace_path, "");
  EXPECT_EQ(p.options.bus, "");
  EXPECT_FALSE(p.options.help);
  EXPECT_FALSE(p.options.version);
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  // Compared to the last character, newline included; the end-to-end test expects the same text on
  // the program's standard output.
  EXPECT_EQ(version_text(), "qlm6610-panel 1.0.0\n");
  const std::string usage = usage_text();
  // Searching backwards from position 0 can only match at the very start, so the usage line has to
  // open the text.
  EXPECT_EQ(usage.rfind("Usage: qlm6610-panel", 0), 0u);
  for (const char* option : {"--simulate", "--simulate-delay", "--first-bridge", "--bus", "--trace", "--log",
                             "--telemetry", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A value may be the next argument or follow an equals sign. Only the first equals sign splits, so
// "--trace=a=b" names the file "a=b", and of two --trace options the later one wins.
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
    EXPECT_EQ(p.options.names(simulated_backend()), c.simulate) << c.args[0];
  }
}

// The two options are independent of each other and of their order. A word that is itself an
// option is not taken as a value: in "--log --telemetry" the log has no file name, so the line is
// refused instead of logging to a file called "--telemetry".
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
    EXPECT_TRUE(p.suggest_help);
  }
  // --telemetry is a plain switch, so with "=1" attached it no longer matches and the whole word
  // is quoted back as unknown.
  EXPECT_EQ(parse({"--telemetry=1"}).error, "unknown option '--telemetry=1'");
}

TEST(CommandLine, AnUnknownOptionIsNamedAndPointsAtHelp) {
  // Near misses of real options: a name without its dashes, a longer name that begins with
  // --trace, and switches given a value. "--" does not end the options here, and an empty argument
  // is refused too, shown as ''.
  for (const char* arg : {"--bogus", "-x", "simulate", "--tracefile", "--simulate=1",
                          "--simulate=true", "--first-bridge=0", "--help=1", "--", ""}) {
    // The valid --simulate in front shows that parsing goes on past a good option and still
    // reports the bad word after it.
    const ParsedCommandLine p = parse({"--simulate", arg});
    EXPECT_EQ(p.error, std::string("unknown option '") + arg + "'");
    EXPECT_TRUE(p.suggest_help);
  }
}

// A value is missing when the line ends, when nothing follows the equals sign, or when the next
// word is another option. "--trace=" does not borrow the "t.log" after it, and a bare --trace at
// the end is an error even though an earlier one had a value.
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
                        Case{{"--bus="}, "option --bus needs a value"},
                        Case{{"--trace=", "t.log"}, "option --trace needs a value"},
                        Case{{"--trace", "a", "--trace"}, "option --trace needs a value"},
                        Case{{"--bus", "--first-bridge"}, "option --bus needs a value"}}) {
    const ParsedCommandLine p = parse(c.args);
    EXPECT_EQ(p.error, c.error) << c.args.back();
    EXPECT_TRUE(p.suggest_help);
  }
}

// The backend and the empty bus are the same as for an empty line; what differs is the
// first_bridge flag, which records that the choice was made explicitly.
TEST(CommandLine, FirstBridgeNamesTheDefaultAdapterOutLoud) {
  const ParsedCommandLine p = parse({"--first-bridge", "--trace", "t.log"});
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.options.first_bridge);
  EXPECT_FALSE(p.options.names(simulated_backend()));
  EXPECT_EQ(p.options.bus, "");
  EXPECT_EQ(p.options.trace_path, "t.log");
}

TEST(CommandLine, OnlyOneWayOfNamingTheAdapter) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Shared by two cases with the options in opposite order: the message begins with --bus either
  // way, so it does not depend on which came first.
  const char* bus_and_simulate = "--bus names a real bus and cannot be used with --simulate";
  for (const Case& c :
       {Case{{"--bus", "3", "--simulate"}, bus_and_simulate},
        Case{{"--simulate", "--bus=3"}, bus_and_simulate},
        Case{{"--simulate", "--first-bridge"},
             "--first-bridge opens a real bridge and cannot be used with --simulate"},
        Case{{"--first-bridge", "--bus", "/dev/i2c-3"},
             "--first-bridge and --bus both name the adapter to open; give one"}}) {
    const ParsedCommandLine p = parse(c.args);
    EXPECT_EQ(p.error, c.error) << c.args[0];
    EXPECT_TRUE(p.suggest_help);
  }
}

// An error on the line wins over --help and --version, wherever they stand.
TEST(CommandLine, AnErrorWinsOverHelpAndVersion) {
  // The faulty word stands last, first, and last again as a --trace without its value, so neither
  // --help nor --version may end the parsing early.
  for (const auto& args : {std::vector<std::string>{"--help", "--bogus"},
                           std::vector<std::string>{"--bogus", "--version"},
                           std::vector<std::string>{"--version", "--trace"}})
    EXPECT_NE(parse(args).error, "") << args[0] << " " << args[1];
}

TEST(CommandLine, HelpListsEveryOptionInOneColumn) {
  const std::string usage = usage_text();
  // The usage line names every option of the table below it, in its order,
  // with its value's name; help and version aside.
  std::string expected = "Usage: qlm6610-panel";
  // Lines beginning with a short option are passed over by the two-dash test. For the others the
  // text is cut from the dashes up to the next double blank, so "--simulate-delay MS" keeps its
  // single blank and comes out as "[--simulate-delay MS]".
  std::istringstream table(usage);
  std::string line;
  while (std::getline(table, line))
    if (line.starts_with("  --") && !line.starts_with("  --version"))
      expected += " [" + line.substr(2, line.find("  ", 2) - 2) + "]";
  EXPECT_EQ(usage.substr(0, usage.find('\n')), expected);
  EXPECT_NE(expected.find(" [--simulate-delay MS] "), std::string::npos) << expected;
  // Each option's line starts with two blanks; its description starts in the
  // same column as every other's, and a continued description lines up too.
  std::istringstream lines(usage);
  // Zero means that no column has been found yet. It cannot be a real one, since the lines
  // examined begin with two blanks.
  std::size_t column = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("  ")) continue;
    // On an option's line the search starts at the gap after the name, so the column found is that
    // of the description. On a continued line it starts at 0 and finds the first word.
    const std::size_t start = line.starts_with("  -") ? line.find("  ", 2) : 0;
    const std::size_t text = line.find_first_not_of(' ', start);
    if (column == 0) column = text;
    EXPECT_EQ(text, column) << line;
  }
  // Without this, a usage text with no indented lines would pass, as the loop would have compared
  // nothing.
  EXPECT_GT(column, 0u);
}

TEST(CommandLine, SimulateDelayIsDecimalMillisecondsUpTo100WithTheSimulation) {
  using std::chrono::microseconds;
  EXPECT_EQ(backend_options(parse({"--simulate"}).options).simulated_transfer_time, microseconds(0));
  struct Good {
    std::vector<std::string> args;
    microseconds delay;
  };
  // Milliseconds become whole microseconds: 0.0004 ms is 0.4 and rounds to 0, while 99.9996 ms is
  // 99999.6 and rounds to 100000, still within the limit. The case with the delay before
  // --simulate shows that the two may come in either order.
  for (const Good& c : {Good{{"--simulate", "--simulate-delay", "3"}, microseconds(3000)},
                        Good{{"--simulate-delay=0.5", "--simulate"}, microseconds(500)},
                        Good{{"--simulate", "--simulate-delay", "0"}, microseconds(0)},
                        Good{{"--simulate", "--simulate-delay", "100"}, microseconds(100000)},
                        Good{{"--simulate", "--simulate-delay", "0.0004"}, microseconds(0)},
                        // Rounded to the microsecond, not cut: not taken as no delay.
                        Good{{"--simulate", "--simulate-delay", "0.0009"}, microseconds(1)},
                        Good{{"--simulate", "--simulate-delay", "99.9996"}, microseconds(100000)},
                        Good{{"--simulate", "--simulate-delay", "2.25"}, microseconds(2250)}}) {
    const ParsedCommandLine p = parse(c.args);
    EXPECT_EQ(p.error, "") << c.args[1];
    EXPECT_EQ(backend_options(p.options).simulated_transfer_time, c.delay) << c.args[1];
  }
  // Only plain digits with at most one point are accepted. A sign is refused even on zero, as are
  // exponents, hexadecimal, units, blanks and a lone point; 100.01 lies just above the range.
  for (const char* bad : {"100.01", "-1", "-0", "+3", "1e1", "inf", "nan", "three", "3ms", " 3",
                          "0x3", ".", "1.2.3", "1..2", "2.5.", ".5."}) {
    const ParsedCommandLine p = parse({"--simulate", "--simulate-delay", bad});
    EXPECT_EQ(p.error, std::string("--simulate-delay takes milliseconds from 0 to 100, not '") +
                           bad + "'");
    EXPECT_TRUE(p.suggest_help);
  }
  // The delay itself is valid here, so the error comes from the missing --simulate alone, and
  // naming a bus does not make up for it.
  for (const auto& args : {std::vector<std::string>{"--simulate-delay", "3"},
                           std::vector<std::string>{"--bus", "3", "--simulate-delay", "3"}}) {
    const ParsedCommandLine p = parse(args);
    EXPECT_EQ(p.error, "--simulate-delay paces the simulated module and needs --simulate");
    EXPECT_TRUE(p.suggest_help);
  }
  EXPECT_EQ(parse({"--simulate", "--simulate-delay"}).error,
            "option --simulate-delay needs a value");
}

TEST(CommandLine, HidTakesABridgeByBusButNotTheSimulation) {
  // The serial number stays text, with its leading zeros.
  ParsedCommandLine p = parse({"--hid", "--bus", "0001A2B3"});
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.options.names(hid_backend()));
  EXPECT_EQ(p.options.bus, "0001A2B3");
  EXPECT_FALSE(parse({}).options.names(hid_backend()));
  p = parse({"--hid", "--simulate"});
  EXPECT_EQ(p.error, "--hid chooses real bridges and cannot be used with --simulate");
  EXPECT_TRUE(p.suggest_help);
}

}  // namespace
}  // namespace qlm::test
