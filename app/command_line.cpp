#include "command_line.h"

namespace qlm {

namespace {

// "--name=value" or "--name value"; false when the value is missing.
bool take_value(std::span<const std::string> args, std::size_t& i, const std::string& name,
                std::string& value) {
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
    value = arg.substr(name.size() + 1);
    return !value.empty();
  }
  // "--trace --simulate" is a forgotten file name, not a file called "--simulate".
  if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return false;
  value = args[++i];
  return !value.empty();
}

bool names(const std::string& arg, const std::string& name) {
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args) {
  ParsedCommandLine result;
  CommandLine& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--simulate") {
      o.simulate = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--telemetry") {
      o.telemetry = true;
    } else if (names(arg, "--trace") || names(arg, "--bus") || names(arg, "--log")) {
      const std::string name = arg.substr(0, arg.find('='));
      std::string value;
      if (!take_value(args, i, name, value)) {
        result.error = "option " + name + " needs a value";
        result.show_usage = true;
        return result;
      }
      (name == "--trace" ? o.trace_path : name == "--bus" ? o.bus : o.log_path) = value;
    } else {
      result.error = "unknown option '" + arg + "'";
      result.show_usage = true;
      return result;
    }
  }
  if (o.simulate && !o.bus.empty()) {
    result.error = "--bus names a real bus and cannot be used with --simulate";
    result.show_usage = true;
  }
  return result;
}

std::string usage_text() {
  return "Usage: qlm6610-panel [--simulate] [--bus DEV] [--trace FILE] [--log FILE]\n"
         "                     [--telemetry]\n"
         "Control panel of the QLM6610 power-over-Ethernet evaluation module.\n"
         "\n"
         "  --simulate     use the built-in simulated module instead of a USB-to-I2C adapter\n"
         "  --bus DEV      use this I2C bus (/dev/i2c-3, 3, or an adapter name), USB or not\n"
         "  --trace FILE   record every call into the adapter, one line per call\n"
         "  --log FILE     write every completed read cycle to FILE as CSV, one row per port\n"
         "  --telemetry    open the telemetry window (charts and event timeline) at start;\n"
         "                 Ctrl+T or the panel's context menu opens it later\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n";
}

std::string version_text() { return std::string("qlm6610-panel ") + QLM_VERSION + "\n"; }

}  // namespace qlm
