/*
 * Makes one object for each command and returns them in a vector that owns them. ToolCommandLine
 * registers its subcommands in this order, and names them in it when no command was given.
 */
#include "tool_command.h"

namespace qlm::tool {

std::vector<std::unique_ptr<ToolCommand>> make_tool_commands() {
  std::vector<std::unique_ptr<ToolCommand>> commands;
  commands.push_back(make_list_command());
  commands.push_back(make_scan_command());
  commands.push_back(make_read_command());
  commands.push_back(make_watch_command());
  commands.push_back(make_set_command());
  commands.push_back(make_bench_command());
  commands.push_back(make_dump_command());
  commands.push_back(make_restore_command());
  commands.push_back(make_diff_command());
  commands.push_back(make_serve_command());
  return commands;
}

}  // namespace qlm::tool
