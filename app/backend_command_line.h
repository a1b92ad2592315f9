#pragma once
// The options that choose the backend and trace its calls, as every program
// here takes them: --simulate, --simulate-delay, --first-bridge, --hid, --bus,
// --trace, with
// their help, the rules about which go together, and what they mean as
// BackendOptions. A program's own options struct derives from
// BackendCommandLine and adds these to its CLI11 line.
#include <CLI/CLI.hpp>
#include <chrono>
#include <string>

#include "backend_factory.h"

namespace qlm {

struct BackendCommandLine {
  bool simulate = false;
  std::string simulate_delay_text;  // --simulate-delay as given: decimal milliseconds
  std::chrono::microseconds simulate_delay{0};  // per bus transfer; set by check_backend_options
  bool first_bridge = false;  // said out loud; the same as giving neither --simulate nor --bus
  bool hid = false;           // the HID backend (CP2112, MCP2221 through hidapi)
  std::string bus;            // empty: the first free USB bridge; with hid: a serial number or path
  std::string trace_path;     // empty: no trace
};

// Which of the options a program offers beyond --simulate, --hid and --bus.
struct BackendOptionSet {
  bool first_bridge = false;
};

// The most --simulate-delay takes, in milliseconds.
inline constexpr double kMaxSimulateDelayMs = 100;

// --simulate, --simulate-delay, [--first-bridge,] --hid, --bus in that order on `app`.
void add_backend_options(CLI::App& app, BackendCommandLine& line, BackendOptionSet set = {});
// --trace; apart, so that a program may list its own options in between.
void add_trace_option(CLI::App& app, BackendCommandLine& line);

// Two ways of naming the adapter on one line: the usage error's one line, or "".
std::string backend_conflict(const BackendCommandLine& line);

// What the parser cannot check: backend_conflict, then --simulate-delay (a
// decimal number of milliseconds from 0 to 100, and only with --simulate).
// Sets `simulate_delay`. The usage error's one line, or "".
std::string check_backend_options(BackendCommandLine& line);

// The backend the line asks for. The trace output and the notices' sink are
// the program's to give.
BackendOptions backend_options(const BackendCommandLine& line);

}  // namespace qlm
