/*
 * Turns the panel's arguments into a CommandLine and makes the help, version and adapter-option
 * texts. Parsing and help build their options through one function, so the two stay in step.
 * Errors come back as text; printing and exiting are left to the caller.
 */
#include "command_line.h"

#include "cli_conventions.h"

namespace qlm {

namespace {

constexpr BackendOptionSet kPanelBackendOptions{.first_bridge = true};

// The panel's options, bound to `o`; the help lists them in this order.
std::unique_ptr<CLI::App> panel_options(CommandLine& o) {
  auto app = cli::make_app(kPanelProgram,
                           "Control panel of the QLM6610 power-over-Ethernet evaluation module.");
  add_backend_options(*app, o, kPanelBackendOptions);
  add_trace_option(*app, o);
  cli::add_value(*app, "--log", o.log_path, "FILE",
                 "write every completed read cycle to FILE as CSV, one row per port");
  add_telemetry_option(*app, o);
  cli::add_help_and_version(*app, o.help, o.version);
  // The empty group keeps the flag out of the usage line, which skips such options.
  app->add_flag("--adapter-options", o.adapter_options)->group("");
  return app;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args) {
  ParsedCommandLine result;
  // The options write straight into result.options, so it must outlive the parse.
  const auto app = panel_options(result.options);
  result.error = cli::parse(*app, args);
  // Checked only once the line has parsed, so an earlier error is kept.
  if (result.error.empty()) result.error = check_backend_options(result.options);
  result.suggest_help = !result.error.empty();
  return result;
}

std::string usage_text() {
  CommandLine unused;
  return panel_options(unused)->help();
}

std::string adapter_options_text() {
  std::string text;
  for (const std::string& option : adapter_naming_options(kPanelBackendOptions)) text += option + "\n";
  return text;
}

std::string version_text() { return std::string(kPanelProgram) + " " + QLM_VERSION + "\n"; }

}  // namespace qlm
