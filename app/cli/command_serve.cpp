// `qlm6610 serve`: the modules' readings as a Prometheus target. The exporter
// itself lives in exporter/; this is its place among the tool's commands.
#include "registered_backends.h"
#include "serve.h"
#include "serve_runner.h"
#include "serve_command_line.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

class ServeCommand final : public ToolCommand {
 public:
  const char* name() const override { return "serve"; }
  const char* summary() const override {
    return "serve the modules' readings to Prometheus over HTTP (read only)";
  }

  // A stop signal from the tool's start on, the hand-over to the serve
  // program included, stops the exporter as one once it listens does.
  bool holds_termination_signals() const override { return true; }

  void add_options(CLI::App& command) override { add_serve_options(command, options_); }

  int run(ToolSession& session) override {
    const GlobalOptions& g = session.options();
    // The exporter makes its own modules' backends: i2c-dev or simulated.
    for (const BackendEntry* backend : registered_backends())
      if (g.names(*backend) && backend != &simulated_backend())
        return session.fail(kExitUsage,
                            "serve reads its modules through i2c-dev buses or --simulate; " +
                                std::string(backend->option) + " is not supported here");
    options_.simulate = g.names(simulated_backend());
    options_.bus = g.bus;
    const BackendOptions backend = backend_options(g);
    options_.simulate_delay = backend.simulated_transfer_time;
    if (backend.simulated.scenario) options_.scenario = *backend.simulated.scenario;
    if (!g.address_text.empty()) options_.address = g.address;
    return run_serve_command(options_, session);
  }

 private:
  ServeOptions options_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_serve_command() { return std::make_unique<ServeCommand>(); }

}  // namespace qlm::tool
