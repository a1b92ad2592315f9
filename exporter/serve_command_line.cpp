/*
 * Binds the serve options to CLI11, which writes into the given ServeOptions during parsing, so
 * that object must still exist then. Module texts are not checked here, as that needs the value of
 * simulate; make_exporter_config does it.
 */
#include "serve_command_line.h"

namespace qlm {

void add_serve_options(CLI::App& command, ServeOptions& options) {
  command
      .add_option("--listen", options.listen,
                  "Serve on HOST:PORT ([::1]:PORT for IPv6; port 0 takes a free one)")
      ->type_name("HOST:PORT")
      ->capture_default_str()
      ->check([](const std::string& text) {
        // For CLI11 an empty string means the value is accepted; other text is the error shown.
        std::string error;
        return parse_listen_address(text, error) ? std::string() : error;
      });
  command
      .add_option("--module", options.modules,
                  "Read the module at BUS:ADDRESS (a bus as --bus takes it), or with "
                  "--simulate sim:ADDRESS; repeat for several. Default: the first free bridge "
                  "(or the simulated module) at --address or 1")
      ->type_name("SPEC")
      ->allow_extra_args(false);
  command
      .add_option("--interval", options.interval_ms, "Read each module once every MS milliseconds")
      ->type_name("MS")
      ->capture_default_str()
      ->check(CLI::Range(kMinIntervalMs, kMaxIntervalMs));
}

}  // namespace qlm
