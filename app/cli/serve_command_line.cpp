/*
 * Binds the serve command's options to the caller's ServeOptions, which CLI11 fills while parsing.
 * The struct must therefore outlive the parse, and the values it holds at this call are the
 * defaults shown in the help.
 */
#include "serve_command_line.h"

namespace qlm {

void add_serve_options(CLI::App& command, ServeOptions& options) {
  command
      .add_option("--listen", options.listen,
                  "serve on HOST:PORT (default 127.0.0.1:9610; [::1]:PORT for IPv6;\n"
                  "port 0 takes a free one)")
      ->type_name("HOST:PORT")
      ->option_text("HOST:PORT")
      ->capture_default_str()
      ->check([](const std::string& text) {
        // CLI11 takes an empty string from a check as success and other text as the error. The
        // parsed address is dropped here; this only tests the text.
        std::string error;
        return parse_listen_address(text, error) ? std::string() : error;
      });
  // Each --module takes one value, so a word after it is not swallowed as a second module.
  command
      .add_option("--module", options.modules,
                  "read the module at BUS:ADDRESS (a bus as --bus takes it), or with\n"
                  "--simulate sim:ADDRESS; repeat for several. Default: the first free\n"
                  "bridge (or the simulated module) at --address or 1")
      ->type_name("BUS:ADDRESS")
      ->option_text("BUS:ADDRESS")
      ->allow_extra_args(false);
  command
      .add_option("--interval", options.interval_ms,
                  "read each module once every MS milliseconds (default 1000)")
      ->type_name("MS")
      ->option_text("MS")
      ->capture_default_str()
      ->check(CLI::Range(kMinIntervalMs, kMaxIntervalMs));
}

}  // namespace qlm
