#include "command_line.h"

#include "cli_conventions.h"

namespace qlm {

namespace {

// The panel's options, bound to `o`; the help lists them in this order.
std::unique_ptr<CLI::App> panel_options(CommandLine& o) {
  auto app = cli::make_app(kPanelProgram,
                           "Control panel of the QLM6610 power-over-Ethernet evaluation module.");
  app->add_flag("--simulate", o.simulate,
                "use the built-in simulated module instead of a USB-to-I2C adapter");
  app->add_flag("--first-bridge", o.first_bridge,
                "open the first free USB-to-I2C bridge (what the panel does\n"
                "without --simulate and --bus)");
  app->add_flag("--hid", o.hid,
                "drive CP2112 and MCP2221 bridges through their HID reports (hidapi)");
  cli::add_value(*app, "--bus", o.bus, "DEV",
                 "use this I2C bus (/dev/i2c-3, 3, or an adapter name), USB or not;\n"
                 "with --hid, the bridge of this serial number or device path");
  cli::add_value(*app, "--trace", o.trace_path, "FILE",
                 "record every call into the adapter, one line per call");
  cli::add_value(*app, "--log", o.log_path, "FILE",
                 "write every completed read cycle to FILE as CSV, one row per port");
  app->add_flag("--telemetry", o.telemetry,
                "open the telemetry window (charts and event timeline) at start;\n"
                "Ctrl+T or the panel's context menu opens it later");
  cli::add_help_and_version(*app, o.help, o.version);
  return app;
}

// Two ways of naming the adapter on one line; "" when there are not.
std::string conflict(const CommandLine& o) {
  if (o.simulate && !o.bus.empty())
    return "--bus names a real bus and cannot be used with --simulate";
  if (o.simulate && o.first_bridge)
    return "--first-bridge opens a real bridge and cannot be used with --simulate";
  if (o.simulate && o.hid)
    return "--hid chooses real bridges and cannot be used with --simulate";
  if (o.first_bridge && !o.bus.empty())
    return "--first-bridge and --bus both name the adapter to open; give one";
  return "";
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args) {
  ParsedCommandLine result;
  const auto app = panel_options(result.options);
  result.error = cli::parse(*app, args);
  if (result.error.empty()) result.error = conflict(result.options);
  result.suggest_help = !result.error.empty();
  return result;
}

std::string usage_text() {
  CommandLine unused;
  return panel_options(unused)->help();
}

std::string version_text() { return std::string(kPanelProgram) + " " + QLM_VERSION + "\n"; }

}  // namespace qlm
