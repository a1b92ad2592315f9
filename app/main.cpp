// qlm6610-panel: opens the first free USB-to-I2C adapter (or the simulated
// module) and shows the main panel until the user closes it.
#include <QApplication>
#include <QSocketNotifier>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend_choice.h"
#include "command_line.h"
#include "form1.h"
#include "form1_window.h"
#include "output_file.h"
#include "printable_text.h"
#include "standard_descriptors.h"
#include "termination_signals.h"
#include "trace_output_stream.h"

namespace {

// Messages carry the user's own values (paths, bus names): printed escaped.
int command_line_error(const std::string& message, bool show_usage) {
  std::cerr << "qlm6610-panel: " << qlm::printable_text(message) << '\n';
  if (show_usage) std::cerr << qlm::usage_text();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qlm::prepare_standard_descriptors();
  qlm::ignore_broken_pipe();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const qlm::ParsedCommandLine parsed = qlm::parse_command_line(args);
  if (!parsed.error.empty()) return command_line_error(parsed.error, parsed.show_usage);
  const qlm::CommandLine& options = parsed.options;
  if (options.help) {
    std::cout << qlm::usage_text();
    return 0;
  }
  if (options.version) {
    std::cout << qlm::version_text();
    return 0;
  }

  qlm::BackendOptions backend;
  backend.backend = options.simulate ? qlm::Backend::kSimulated : qlm::Backend::kLinuxI2c;
  backend.linux_i2c.bus = options.bus;
  std::string bus_error;
  if (!options.simulate && !qlm::resolve_bus(backend.linux_i2c, bus_error))
    return command_line_error(bus_error, false);

  std::unique_ptr<qlm::OutputFile> trace_file;
  std::optional<qlm::TraceOutputStream> trace;
  if (!options.trace_path.empty()) {
    std::string why;
    trace_file = qlm::OutputFile::open(
        options.trace_path, why,
        [](const std::string& problem) { std::cerr << "qlm6610-panel: " << problem << '\n'; },
        {.name = "trace"});
    if (!trace_file)
      return command_line_error("cannot create trace file '" + options.trace_path + "': " + why,
                                false);
    backend.trace = &trace.emplace(*trace_file);
  }
  qlm::set_adapter_factory(qlm::make_adapter_factory(backend));

  int qt_argc = 1;
  QApplication app(qt_argc, argv);

  // SIGTERM, SIGINT and SIGHUP close the panel as its window's close does.
  std::string signal_error;
  const int signal_fd = qlm::watch_termination_signals(signal_error);
  if (signal_fd < 0) {
    std::cerr << "qlm6610-panel: cannot watch for signals: " << signal_error << '\n';
    return 1;
  }

  qlm::QtMessagePrompt prompt;
  qlm::Form1 form(prompt, std::cerr);
  qlm::Form1Window window(form, prompt);
  QSocketNotifier notifier(signal_fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window, signal_fd] {
    qlm::take_termination_signals(signal_fd);
    window.close();
  });

  form.Form_Load();
  window.sync();
  window.show();
  return app.exec();
}
