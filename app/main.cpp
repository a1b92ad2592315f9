// qlm6610-panel: opens the first free USB-to-I2C adapter (or the simulated
// module) and shows the main panel until the user closes it; optionally
// logs its read cycles and shows them over time in the telemetry window.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "backend_choice.h"
#include "command_line.h"
#include "form1.h"
#include "form1_window.h"
#include "panel_telemetry.h"

namespace {

int signal_pipe[2] = {-1, -1};

void on_terminate_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

int command_line_error(const std::string& message, bool show_usage) {
  std::cerr << "qlm6610-panel: " << message << '\n';
  if (show_usage) std::cerr << qlm::usage_text();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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

  std::ofstream trace;
  if (!options.trace_path.empty()) {
    trace.open(options.trace_path, std::ios::out | std::ios::trunc);
    if (!trace)
      return command_line_error("cannot create trace file '" + options.trace_path +
                                    "': " + std::strerror(errno),
                                false);
    backend.trace = &trace;
  }
  qlm::set_adapter_factory(qlm::make_adapter_factory(backend));

  // The panel's behaviour and what records it need no toolkit: the log file
  // is created here, so that a bad path ends the program before any window.
  qlm::QtMessagePrompt prompt;
  qlm::Form1 form(prompt, std::cerr);
  qlm::PanelTelemetry telemetry(form, std::cerr);
  std::string log_error;
  if (!options.log_path.empty() && !telemetry.start_log(options.log_path, log_error))
    return command_line_error(log_error, false);

  int qt_argc = 1;
  QApplication app(qt_argc, argv);

  // SIGTERM and SIGINT close the panel as its window's close does.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) {
    std::cerr << "qlm6610-panel: cannot watch for signals: " << std::strerror(errno) << '\n';
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = on_terminate_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  qlm::Form1Window window(form, prompt);
  telemetry.attach(window);
  QSocketNotifier notifier(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(signal_pipe[0], &byte, 1);
    window.close();
  });

  form.Form_Load();
  window.sync();
  window.show();
  if (options.telemetry) telemetry.open_window();
  return app.exec();
}
