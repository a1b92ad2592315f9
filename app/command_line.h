#pragma once
// The panel's command line.
#include <span>
#include <string>

namespace qlm {

struct CommandLine {
  bool simulate = false;
  std::string trace_path;  // empty: no trace
  std::string bus;         // empty: list USB bridges
  std::string log_path;    // empty: no measurement log
  bool telemetry = false;  // open the telemetry window at start
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;         // empty when the line is good
  bool show_usage = false;   // the error is about the line's form
};

ParsedCommandLine parse_command_line(std::span<const std::string> args);  // without argv[0]
std::string usage_text();
std::string version_text();

}  // namespace qlm
