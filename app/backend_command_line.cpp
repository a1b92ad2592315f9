/*
 * Puts the options that pick a backend on a CLI11 line, judges the combination given, and turns it
 * into BackendOptions. add_backend_options binds the parser to the fields and map entries of a
 * BackendCommandLine, so that struct must stay in place until parsing is over. After the parse,
 * check_backend_options comes first and returns the text of a usage error; backend_options then
 * relies on its having passed. These steps walk registered_backends(), so a new entry there needs
 * no code here.
 */
#include "backend_command_line.h"

#include "cli_conventions.h"
#include "system_words.h"
#include "registered_backends.h"

namespace qlm {

namespace {

constexpr const char* kFirstBridge = "--first-bridge";
constexpr const char* kBus = "--bus";

// A backend without an option of its own gets neither a flag nor its settings on the line.
void add_backend(CLI::App& app, BackendCommandLine& line, const BackendEntry& backend) {
  if (backend.option.empty()) return;
  // operator[] creates the entry as false, and CLI11 keeps a reference to it. References into a
  // std::map survive later insertions, so adding more backends does not break the earlier
  // bindings.
  app.add_flag(std::string(backend.option), line.chosen[std::string(backend.option)],
               std::string(backend.help));
  for (const BackendSetting& s : backend.settings)
    cli::add_value(app, std::string(s.option), line.settings[std::string(s.option)],
                   std::string(s.value_name), std::string(s.help));
}

}  // namespace

bool BackendCommandLine::names(const BackendEntry& backend) const {
  const auto given = chosen.find(backend.option);
  // Finding the key is not enough: registering the flag already made an entry, which holds false
  // until the option is given.
  return given != chosen.end() && given->second;
}

void add_backend_options(CLI::App& app, BackendCommandLine& line, BackendOptionSet set) {
  for (const BackendEntry* backend : registered_backends())
    if (!backend->real_bridges) add_backend(app, line, *backend);
  if (set.first_bridge)
    app.add_flag(kFirstBridge, line.first_bridge,
                 "open the first free USB-to-I2C bridge (what the panel does\n"
                 "without --simulate and --bus)");
  for (const BackendEntry* backend : registered_backends())
    if (backend->real_bridges) add_backend(app, line, *backend);
  cli::add_value(app, kBus, line.bus, "DEV", std::string(system_words::bus_help()));
}

void add_trace_option(CLI::App& app, BackendCommandLine& line) {
  cli::add_value(app, "--trace", line.trace_path, "FILE",
                 "record every call into the adapter, one line per call");
}

// Repeats the order of add_backend_options by hand, so a change of order there has to be made here
// too.
std::vector<std::string> adapter_naming_options(BackendOptionSet set) {
  std::vector<std::string> options;
  for (const BackendEntry* backend : registered_backends())
    if (!backend->real_bridges && !backend->option.empty()) options.emplace_back(backend->option);
  if (set.first_bridge) options.emplace_back(kFirstBridge);
  for (const BackendEntry* backend : registered_backends())
    if (backend->real_bridges && !backend->option.empty()) options.emplace_back(backend->option);
  options.emplace_back(kBus);
  return options;
}

std::string backend_conflict(const BackendCommandLine& line) {
  const auto cannot = [](std::string_view option, std::string_view does, std::string_view with) {
    return std::string(option) + " " + std::string(does) + " and cannot be used with " +
           std::string(with);
  };
  std::vector<const BackendEntry*> named;
  for (const BackendEntry* backend : registered_backends())
    if (line.names(*backend)) named.push_back(backend);
  // A backend of no real bridge with what names one.
  for (const BackendEntry* lone : named) {
    // Real-bridge backends skip these checks, so --bus or --first-bridge may stand beside one of
    // them. With --simulate and --bus 3 the result is "--bus names a real bus and cannot be used
    // with --simulate".
    if (lone->real_bridges) continue;
    if (!line.bus.empty()) return cannot(kBus, "names a real bus", lone->option);
    if (line.first_bridge) return cannot(kFirstBridge, "opens a real bridge", lone->option);
    for (const BackendEntry* real : named)
      if (real->real_bridges) return cannot(real->option, real->option_does, lone->option);
  }
  if (line.first_bridge && !line.bus.empty())
    return "--first-bridge and --bus both name the adapter to open; give one";
  // Mixed pairs have returned above, so two names left here are of the same kind: both open real
  // bridges or neither does.
  if (named.size() > 1)
    return std::string(named[0]->option) + " and " + std::string(named[1]->option) +
           " both choose the backend; give one";
  return "";
}

std::string check_backend_options(const BackendCommandLine& line) {
  if (std::string conflict = backend_conflict(line); !conflict.empty()) return conflict;
  for (const BackendEntry* backend : registered_backends())
    for (const BackendSetting& s : backend->settings) {
      const auto given = line.settings.find(s.option);
      // An empty value counts as not given, since registration alone leaves an empty entry in the
      // map.
      if (given == line.settings.end() || given->second.empty()) continue;
      // Its backend first: a setting given without it is not read (a file is not opened).
      if (!line.names(*backend))
        return std::string(s.option) + " " + std::string(s.does) + " and needs " +
               std::string(backend->option);
      // The setting is read into a throwaway object just to get its error; backend_options reads
      // it again into the real one.
      BackendOptions scratch;
      if (std::string error = s.read(given->second, scratch); !error.empty()) return error;
    }
  return "";
}

BackendOptions backend_options(const BackendCommandLine& line) {
  BackendOptions options;
  // The last named backend would win, but backend_conflict has refused lines that name two.
  for (const BackendEntry* backend : registered_backends())
    if (line.names(*backend)) options.backend = backend;
  options.bus = line.bus;
  if (options.backend)
    for (const BackendSetting& s : options.backend->settings)
      if (const auto given = line.settings.find(s.option);
          given != line.settings.end() && !given->second.empty())
        s.read(given->second, options);
  // The returned error is dropped because check_backend_options has already read the same value.
  return options;
}

}  // namespace qlm
