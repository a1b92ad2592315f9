// The shared command-line conventions, on a program with a command of its own,
// as a tool with subcommands builds them.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_conventions.h"

namespace qlm::test {
namespace {

// Builds a small program with options, a watch command and separate help flags, then checks how
// the shared cli helpers parse it, word its errors and lay out its help. parse returns an empty
// string for an accepted line and the error text otherwise, while the values land in the fields.
// The parser is bound to those fields, so a ToolLine has to stay where it was built.
struct ToolLine {
  bool simulate = false, help = false, version = false, json = false, watch_help = false;
  std::string bus, interval;
  std::unique_ptr<CLI::App> app = cli::make_app("tool", "A tool with one command.");
  // Points into app, which owns the command, so it is valid only as long as app is.
  CLI::App* watch = nullptr;

  ToolLine() {
    app->add_flag("--simulate", simulate, "use the simulated module");
    cli::add_value(*app, "--bus", bus, "DEV", "use this bus");
    cli::add_help_and_version(*app, help, version);
    watch = app->add_subcommand("watch", "read again and again");
    cli::add_value(*watch, "--interval", interval, "MS", "time between readings");
    watch->add_flag("--json", json, "JSON Lines");
    cli::add_help(*watch, watch_help);
  }
  std::string parse(std::vector<std::string> args) { return cli::parse(*app, args); }
};

TEST(CliConventions, OptionsOfTheProgramAndOfItsCommand) {
  ToolLine line;
  // Words before the command belong to the program and those after it to watch.
  EXPECT_EQ(line.parse({"--simulate", "watch", "--interval=250", "--json"}), "");
  EXPECT_TRUE(line.simulate);
  EXPECT_TRUE(line.watch->parsed());
  EXPECT_EQ(line.interval, "250");
  EXPECT_TRUE(line.json);
  EXPECT_FALSE(line.watch_help);
}

TEST(CliConventions, HelpOfTheCommandIsItsOwn) {
  ToolLine line;
  EXPECT_EQ(line.parse({"watch", "--help"}), "");
  EXPECT_TRUE(line.watch_help);
  // The program's own flag must stay unset, so that the caller can tell which help to show.
  EXPECT_FALSE(line.help);
}

TEST(CliConventions, ErrorsOfTheCommandAreNamedAsTheProgramsAre) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // A following option is not taken as the missing value, and a flag given a value is named with
  // its whole word. In the last row 3 is used up as the bus, so the mistyped command is the word
  // reported.
  for (const Case& c : {Case{{"watch", "--interval"}, "option --interval needs a value"},
                        Case{{"watch", "--interval", "--json"}, "option --interval needs a value"},
                        Case{{"watch", "--interval="}, "option --interval needs a value"},
                        Case{{"watch", "--json=no"}, "unknown option '--json=no'"},
                        Case{{"watch", "--count", "3"}, "unknown option '--count'"},
                        Case{{"--bus", "3", "wach"}, "unknown option 'wach'"}}) {
    // A new parser for each row, so that no values or parse state carry over from the row before.
    ToolLine line;
    EXPECT_EQ(line.parse(c.args), c.error) << c.args.back();
  }
}

TEST(CliConventions, AUsageErrorIsOneLineAndAPointerAtHelp) {
  std::ostringstream err;
  // The returned 2 is the status for a usage error, and the text goes to the stream passed in.
  EXPECT_EQ(cli::report_usage_error(err, "tool", "unknown option '--x'"), 2);
  EXPECT_EQ(err.str(), "tool: unknown option '--x'\nTry 'tool --help'.\n");
}

TEST(CliConventions, HelpShowsTheUsageLineFirstAndTheCommands) {
  ToolLine line;
  const std::string help = line.app->help();
  // The usage line names the value options with their placeholders but leaves out --help and
  // --version.
  EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: tool [--simulate] [--bus DEV] COMMAND [OPTIONS]");
  EXPECT_NE(help.find("watch"), std::string::npos) << help;
  // The program's name is passed in so that the command's usage reads "tool watch" and not just
  // "watch".
  const std::string watch_help = line.watch->help("tool");
  EXPECT_EQ(watch_help.substr(0, watch_help.find('\n')), "Usage: tool watch [--interval MS] [--json]")
      << watch_help;
}

}  // namespace
}  // namespace qlm::test
