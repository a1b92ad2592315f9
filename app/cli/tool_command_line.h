#pragma once
// The tool's command line: `qlm6610 [global options] COMMAND [options]`,
// on the conventions every program here shares (cli_conventions.h). Global
// options may also follow the command.
#include <CLI/CLI.hpp>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "global_options.h"
#include "tool_command.h"

namespace qlm::tool {

class ToolCommandLine {
 public:
  ToolCommandLine();

  // "" when the line is good, else the usage error's one line.
  std::string parse(std::span<const std::string> args);  // without argv[0]

  GlobalOptions& global() { return global_; }
  // The command given, or null.
  ToolCommand* command() const { return chosen_; }
  // --help after a command: that command's help is wanted.
  bool command_help() const { return chosen_help_; }

  std::string help() const;
  std::string help(const ToolCommand& command) const;
  static std::string version_text();

 private:
  GlobalOptions global_;
  std::vector<std::unique_ptr<ToolCommand>> commands_;
  std::unique_ptr<CLI::App> app_;
  std::vector<CLI::App*> subcommands_;  // one per command, same order
  // Adds command i's options (and its --help) the first time it is asked.
  void complete(std::size_t i) const;

  std::unique_ptr<bool[]> help_flags_;  // one per command
  std::unique_ptr<bool[]> completed_;   // one per command: its options are made
  ToolCommand* chosen_ = nullptr;
  bool chosen_help_ = false;
};

}  // namespace qlm::tool
