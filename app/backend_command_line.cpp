/*
 * Registers the backend options on a CLI11 app, judges what was parsed and turns it into
 * BackendOptions. CLI11 writes into the BackendCommandLine by reference, so that struct must
 * outlive the parsing. check_backend_options has to run before backend_options: it converts the
 * delay text, and until then simulate_delay stays zero. Errors travel as one-line strings, with an
 * empty string meaning that nothing is wrong.
 */
#include "backend_command_line.h"

#include <charconv>
#include <cmath>

#include "cli_conventions.h"

namespace qlm {

void add_backend_options(CLI::App& app, BackendCommandLine& line, BackendOptionSet set) {
  app.add_flag("--simulate", line.simulate,
               "use the built-in simulated module instead of a USB-to-I2C adapter:\n"
               "one per login, shared by every program that opens it, kept in\n"
               "$XDG_RUNTIME_DIR/qlm6610 (without it in $TMPDIR or /tmp, qlm6610-UID)");
  cli::add_value(app, "--simulate-delay", line.simulate_delay_text, "MS",
                 "with --simulate, let every bus transfer take MS milliseconds\n"
                 "(0 to 100, decimals allowed), as through a slow bridge");
  if (set.first_bridge)
    app.add_flag("--first-bridge", line.first_bridge,
                 "open the first free USB-to-I2C bridge (what the panel does\n"
                 "without --simulate and --bus)");
  app.add_flag("--hid", line.hid,
               "drive CP2112 and MCP2221 bridges through their HID reports (hidapi)");
  cli::add_value(app, "--bus", line.bus, "DEV",
                 "use this I2C bus (/dev/i2c-3, 3, or an adapter name), USB or not;\n"
                 "with --hid, the bridge of this serial number or device path");
}

void add_trace_option(CLI::App& app, BackendCommandLine& line) {
  cli::add_value(app, "--trace", line.trace_path, "FILE",
                 "record every call into the adapter, one line per call");
}

// The first conflict found is the one returned: --simulate with both --bus and --hid complains
// about --bus alone.
std::string backend_conflict(const BackendCommandLine& line) {
  if (line.simulate && !line.bus.empty())
    return "--bus names a real bus and cannot be used with --simulate";
  if (line.simulate && line.first_bridge)
    return "--first-bridge opens a real bridge and cannot be used with --simulate";
  if (line.simulate && line.hid)
    return "--hid chooses real bridges and cannot be used with --simulate";
  if (line.first_bridge && !line.bus.empty())
    return "--first-bridge and --bus both name the adapter to open; give one";
  return "";
}

std::string check_backend_options(BackendCommandLine& line) {
  if (std::string conflict = backend_conflict(line); !conflict.empty()) return conflict;
  // Reset before the text is looked at, so a refused or missing delay leaves zero and not an
  // earlier value.
  line.simulate_delay = std::chrono::microseconds::zero();
  const std::string& text = line.simulate_delay_text;
  if (text.empty()) return "";
  // Plain decimal notation only: no sign, exponent, "inf" or "nan".
  double ms = -1;
  const char* last = text.data() + text.size();
  // from_chars by itself accepts a leading minus, "inf" and "nan"; this character test turns them
  // away. "1.2.3" passes it, but parsing stops at the second dot, so end != last refuses it.
  const bool plain = text.find_first_not_of("0123456789.") == std::string::npos;
  const auto [end, ec] = std::from_chars(text.data(), last, ms, std::chars_format::fixed);
  if (!plain || ec != std::errc() || end != last || ms < 0 || ms > kMaxSimulateDelayMs)
    return "--simulate-delay takes milliseconds from 0 to 100, not '" + text + "'";
  if (!line.simulate) return "--simulate-delay paces the simulated module and needs --simulate";
  // 0.5 becomes 500 microseconds and 100 becomes 100000; below half a microsecond the delay rounds
  // to zero.
  line.simulate_delay = std::chrono::microseconds(std::llround(ms * 1000));
  return "";
}

BackendOptions backend_options(const BackendCommandLine& line) {
  BackendOptions options;
  options.backend = line.simulate ? Backend::kSimulated
                    : line.hid    ? Backend::kHid
                                  : hardware_backend();
  // The --bus text goes to both hardware backends' settings, since its meaning depends on the
  // backend: a bus for i2c-dev, a serial number or path for HID.
  options.linux_i2c.bus = line.bus;
  options.hid.bridge = line.bus;
  options.simulated_transfer_time = line.simulate_delay;
  return options;
}

}  // namespace qlm
