#pragma once
// The panel's command line.
#include <span>
#include <string>

#include "backend_command_line.h"

namespace qlm {

// The backend's options (backend_command_line.h) and the panel's own.
struct CommandLine : BackendCommandLine {
  std::string log_path;       // empty: no measurement log
  bool telemetry = false;     // open the telemetry window at start
  bool help = false;
  bool version = false;
  // Print the options that name the adapter, one a line, and exit: what
  // scripts/default-backend.sh reads. Not in the help.
  bool adapter_options = false;
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;          // empty when the line is good
  bool suggest_help = false;  // the error is about the line's form: point at --help
};

inline constexpr const char* kPanelProgram = "qlm6610-panel";

// --telemetry where the panel has the telemetry window (not on Windows).
void add_telemetry_option(CLI::App& app, CommandLine& line);

ParsedCommandLine parse_command_line(std::span<const std::string> args);  // without argv[0]
std::string usage_text();
std::string version_text();
std::string adapter_options_text();  // --adapter-options' output

}  // namespace qlm
