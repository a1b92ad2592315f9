#pragma once
// What every command-line program of this project does alike, on top of CLI11:
// the help layout (a usage line first, then one line per option), value
// options that take "--name VALUE" or "--name=VALUE", and the one-line error
// followed by "Try 'PROGRAM --help'." with exit status 2.
//
// A program makes its CLI::App with make_app, adds its options (flags with
// CLI11's add_flag, values with add_value, then add_help_and_version), calls
// parse and, on an error, report_usage_error. Subcommands made afterwards with
// add_subcommand inherit the layout and the error handling.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace qlm::cli {

inline constexpr int kUsageExitCode = 2;

std::unique_ptr<CLI::App> make_app(const std::string& program, const std::string& description);

// A value option; the last occurrence wins; a missing or empty value is a usage error.
CLI::Option* add_value(CLI::App& app, const std::string& name, std::string& target,
                       const std::string& placeholder, const std::string& description);

// "-h, --help" and "--version" as plain flags: the program decides what they print,
// and an error elsewhere on the line still wins over them. A command's own
// --help is add_help on its subcommand.
void add_help(CLI::App& app, bool& help);
void add_help_and_version(CLI::App& app, bool& help, bool& version);

// Parses `args` (without the program's name). Returns the error's one line, or
// "" when the line is good.
// With `end_of_options`, a "--" ends the options and the words after it are
// positional arguments, for every command alike (CLI11 leaves the mark among
// the unknown arguments of a command that takes positional arguments).
std::string parse(CLI::App& app, std::span<const std::string> args, bool end_of_options = false);

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'." on `err`; returns kUsageExitCode.
int report_usage_error(std::ostream& err, std::string_view program, std::string_view message);

}  // namespace qlm::cli
