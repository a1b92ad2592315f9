// qlm6610-panel: opens the first free USB-to-I2C adapter (or the simulated
// module) and shows the main panel until the user closes it; optionally
// logs its read cycles and shows them over time in the telemetry window.
#include <QApplication>
#include <QSocketNotifier>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "backend_factory.h"
#include "cli_conventions.h"
#include "command_line.h"
#include "deferred_output.h"
#include "form1.h"
#include "form1_window.h"
#include "panel_thread.h"
#include "output_file.h"
#include "panel_notices.h"
#include "panel_trace_file.h"
#include "printable_text.h"
#include "standard_descriptors.h"
#include "termination_signals.h"
#include "panel_telemetry.h"

namespace {

// A line that cannot be used: one error line, and a pointer at --help when
// the line's form is at fault. Exit status 2 either way. Messages carry the
// user's own values (paths, bus names): printed escaped.
int command_line_error(const std::string& message, bool suggest_help) {
  const std::string shown = qlm::message_text(message);
  if (suggest_help) return qlm::cli::report_usage_error(std::cerr, qlm::kPanelProgram, shown);
  std::cerr << qlm::kPanelProgram << ": " << shown << '\n';
  return qlm::cli::kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  qlm::prepare_standard_descriptors();
  qlm::ignore_broken_pipe();
  // A log or trace that reaches the file size limit then costs that file,
  // said once, never the session and the adapter with it.
  qlm::ignore_file_size_limit();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const qlm::ParsedCommandLine parsed = qlm::parse_command_line(args);
  if (!parsed.error.empty()) return command_line_error(parsed.error, parsed.suggest_help);
  const qlm::CommandLine& options = parsed.options;
  if (options.help) {
    std::cout << qlm::usage_text();
    return 0;
  }
  if (options.version) {
    std::cout << qlm::version_text();
    return 0;
  }
  if (options.adapter_options) {
    std::cout << qlm::adapter_options_text();
    return 0;
  }

  qlm::BackendOptions backend = qlm::backend_options(options);
  qlm::Form1* panel = nullptr;  // set once made: the notices go to it
  backend.notices = qlm::panel_notices(panel);

  qlm::DeferredOutput trace;  // its file is created once the backend is chosen
  if (!options.trace_path.empty()) backend.trace = &trace;
  qlm::BackendChoice chosen = qlm::choose_backend(backend);
  if (!chosen.factory) {
    // The backend's own text, whose names from outside it escaped itself.
    std::cerr << qlm::kPanelProgram << ": " << qlm::control_free_text(chosen.error) << '\n';
    return qlm::cli::kUsageExitCode;
  }
  std::unique_ptr<qlm::OutputFile> trace_file;
  if (!options.trace_path.empty()) {
    std::string error;
    trace_file = qlm::open_panel_trace(options.trace_path, error);
    if (!trace_file) return command_line_error(error, false);
    trace.set_target(trace_file.get());
  }
  qlm::set_adapter_factory(std::move(chosen.factory));

  // The panel's behaviour and what records it need no toolkit: the log file
  // is created here, so that a bad path ends the program before any window.
  // The handlers run on a thread of their own once the window is up, so that
  // a slow bus never holds up the window; the recorder and the log hear the
  // panel through it, on the window's thread.
  qlm::QtMessagePrompt prompt;
  qlm::PanelThread panel_thread(prompt);
  qlm::Form1 form(panel_thread.prompt(), std::cerr);
  panel_thread.attach(form);
  qlm::PanelTelemetry telemetry(panel_thread, std::cerr);
  std::string log_error;
  if (!options.log_path.empty() && !telemetry.start_log(options.log_path, log_error))
    return command_line_error(log_error, false);

  int qt_argc = 1;
  QApplication app(qt_argc, argv);

  // SIGTERM, SIGINT and SIGHUP close the panel as its window's close does.
  std::string signal_error;
  const int signal_fd = qlm::watch_termination_signals(signal_error);
  if (signal_fd < 0) {
    std::cerr << qlm::kPanelProgram << ": cannot watch for signals: " << signal_error << '\n';
    return 1;
  }

  panel = &form;
  qlm::Form1Window window(form, prompt);
  telemetry.attach(window);
  QSocketNotifier notifier(signal_fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window, signal_fd] {
    qlm::take_termination_signals(signal_fd);
    window.close();
  });

  form.Form_Load();
  window.run_on(panel_thread);
  window.sync();
  window.show();
  if (options.telemetry) telemetry.open_window();
  return app.exec();
}
