#pragma once
// The options that choose the backend and trace its calls, as every program
// here takes them: each backend's own (registered_backends.h: --simulate with
// --simulate-delay, --hid), --first-bridge, --bus, --trace, with their help,
// the rules about which go together, and what they mean as BackendOptions. A
// program's own options struct derives from BackendCommandLine and adds these
// to its CLI11 line.
#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "backend_entry.h"

namespace qlm {

struct BackendCommandLine {
  // Whether each backend's option was given, by its option ("--simulate").
  std::map<std::string, bool, std::less<>> chosen;
  // Each backend setting as given, by its option ("--simulate-delay": decimal milliseconds).
  std::map<std::string, std::string, std::less<>> settings;
  bool first_bridge = false;  // said out loud; the same as giving neither --simulate nor --bus
  std::string bus;            // empty: the first free USB bridge; with hid: a serial number or path
  std::string trace_path;     // empty: no trace

  // Whether the line gave this backend's option.
  bool names(const BackendEntry& backend) const;
};

// Which of the options a program offers beyond the backends' own and --bus.
struct BackendOptionSet {
  bool first_bridge = false;
};

// The backends' options, [--first-bridge,] --bus on `app`: first those of
// backends that open no real bridge, each followed by its settings, then
// --first-bridge, then those of real bridges, then --bus.
void add_backend_options(CLI::App& app, BackendCommandLine& line, BackendOptionSet set = {});
// --trace; apart, so that a program may list its own options in between.
void add_trace_option(CLI::App& app, BackendCommandLine& line);

// The options that name the adapter, in the help's order: what
// scripts/default-backend.sh looks for before it chooses the simulated module.
std::vector<std::string> adapter_naming_options(BackendOptionSet set);

// Two ways of naming the adapter on one line: the usage error's one line, or "".
std::string backend_conflict(const BackendCommandLine& line);

// What the parser cannot check: backend_conflict, then each setting's value
// and that its backend was chosen. The usage error's one line, or "".
std::string check_backend_options(const BackendCommandLine& line);

// The backend the line asks for, with its settings (a line that
// check_backend_options passed). The trace output and the notices' sink are
// the program's to give.
BackendOptions backend_options(const BackendCommandLine& line);

}  // namespace qlm
