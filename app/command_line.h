#pragma once
// The panel's command line.
#include <span>
#include <string>

namespace qlm {

struct CommandLine {
  bool simulate = false;
  bool first_bridge = false;  // said out loud; the same as giving neither --simulate nor --bus
  bool hid = false;           // the HID backend (CP2112, MCP2221 through hidapi)
  std::string trace_path;     // empty: no trace
  std::string bus;            // empty: list USB bridges; with hid: a serial number or device path
  std::string log_path;       // empty: no measurement log
  bool telemetry = false;     // open the telemetry window at start
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;          // empty when the line is good
  bool suggest_help = false;  // the error is about the line's form: point at --help
};

inline constexpr const char* kPanelProgram = "qlm6610-panel";

ParsedCommandLine parse_command_line(std::span<const std::string> args);  // without argv[0]
std::string usage_text();
std::string version_text();

}  // namespace qlm
