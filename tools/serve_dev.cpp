// A stand-alone `serve` until the command-line tool carries it: the tool's
// global options that serve uses, and serve's own.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>

#include "module_spec.h"
#include "serve.h"
#include "serve_command_line.h"
#include "stream_text_output.h"

int main(int argc, char** argv) {
  qlm::ServeOptions options;
  std::string trace_path;
  CLI::App app{"Serves the readings of QLM6610 modules to Prometheus."};
  app.add_flag("--simulate", options.simulate, "Use simulated modules (sim:ADDRESS)");
  app.add_option("--bus", options.bus, "The default module's bus: node, number or adapter name")
      ->type_name("DEV");
  app.add_option("--address", options.address, "The default module's 7-bit address")
      ->type_name("ADDRESS")
      ->check(CLI::Range(1, 31));
  app.add_option("--trace", trace_path, "Record every adapter call in FILE")->type_name("FILE");
  qlm::add_serve_options(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << "\nTry '" << argv[0] << " --help'.\n";
    return 2;
  }
  // Both objects are declared outside the if because options keeps a pointer to trace_output,
  // which writes to this stream throughout run_serve.
  std::ofstream trace;
  qlm::StreamTextOutput trace_output(trace, "the trace can no longer be written");
  if (!trace_path.empty()) {
    trace.open(trace_path, std::ios::out | std::ios::trunc);
    if (!trace) {
      std::cerr << argv[0] << ": cannot create the trace file \"" << trace_path << "\"\n";
      return 2;
    }
    // Set only once the file is open; without --trace the options keep their default.
    options.trace = &trace_output;
  }
  return qlm::run_serve(options, std::cerr);
}
