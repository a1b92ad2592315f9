#pragma once
// One command of the tool (list, scan, read, ...): its own options on its
// CLI11 subcommand, the checks the parser cannot make, and the run.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tool_session.h"

namespace qlm::tool {

class ToolCommand {
 public:
  virtual ~ToolCommand() = default;
  virtual const char* name() const = 0;
  virtual const char* summary() const = 0;
  // Adds the command's options and arguments (its --help is added for it).
  virtual void add_options(CLI::App& command) = 0;
  // After a good parse: the usage error's line, or "" when the line is good.
  virtual std::string check() { return ""; }
  // Returns the exit status; errors said through the session.
  virtual int run(ToolSession& session) = 0;
  // Whether the command keeps the termination signals the program catches
  // from its start (to end after its cycle, to leave no half-made file, or
  // to pass one on to the program it hands over to); for the others they end
  // the program at once, as by default.
  virtual bool holds_termination_signals() const { return false; }
};

// Every command, in the order the help lists them. A new command is one file
// with its make_... function and one line here.
std::vector<std::unique_ptr<ToolCommand>> make_tool_commands();

std::unique_ptr<ToolCommand> make_list_command();
std::unique_ptr<ToolCommand> make_scan_command();
std::unique_ptr<ToolCommand> make_read_command();
std::unique_ptr<ToolCommand> make_watch_command();
std::unique_ptr<ToolCommand> make_set_command();
std::unique_ptr<ToolCommand> make_bench_command();
std::unique_ptr<ToolCommand> make_dump_command();
std::unique_ptr<ToolCommand> make_restore_command();
std::unique_ptr<ToolCommand> make_diff_command();
std::unique_ptr<ToolCommand> make_serve_command();

}  // namespace qlm::tool
