// qlm6610-panel: opens the first free USB-to-I2C adapter (or the simulated
// module) and shows the main panel until the user closes it.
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

#include "backend_factory.h"
#include "call_trace.h"
#include "cli_conventions.h"
#include "command_line.h"
#include "form1.h"
#include "form1_window.h"
#include "stream_text_output.h"

namespace {

int signal_pipe[2] = {-1, -1};

void on_terminate_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

// A line that cannot be used: one error line, and a pointer at --help when
// the line's form is at fault. Exit status 2 either way.
int command_line_error(const std::string& message, bool suggest_help) {
  if (suggest_help) return qlm::cli::report_usage_error(std::cerr, qlm::kPanelProgram, message);
  std::cerr << qlm::kPanelProgram << ": " << message << '\n';
  return qlm::cli::kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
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

  qlm::BackendOptions backend;
  backend.backend = options.simulate ? qlm::Backend::kSimulated : qlm::Backend::kLinuxI2c;
  backend.linux_i2c.bus = options.bus;
  // Notices reach the panel's status line and error stream once the panel
  // exists; none can come earlier, as the host makes its control on first use.
  qlm::Form1* panel = nullptr;
  backend.notices = [&panel](const qlm::AdapterNotice& notice) {
    if (panel)
      panel->adapter_notice(notice);
    else
      std::cerr << "qlm6610-panel: " << notice.text << '\n';
  };

  // The trace's file is created only once the options are known to be good.
  std::ofstream trace_file;
  qlm::StreamTextOutput trace(trace_file, qlm::kTraceUnwritableNotice);
  if (!options.trace_path.empty()) backend.trace = &trace;
  qlm::BackendChoice chosen = qlm::choose_backend(backend);
  if (!chosen.factory) return command_line_error(chosen.error, false);
  if (!options.trace_path.empty()) {
    trace_file.open(options.trace_path, std::ios::out | std::ios::trunc);
    if (!trace_file)
      return command_line_error("cannot create trace file '" + options.trace_path +
                                    "': " + std::strerror(errno),
                                false);
  }
  qlm::set_adapter_factory(std::move(chosen.factory));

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

  qlm::QtMessagePrompt prompt;
  qlm::Form1 form(prompt, std::cerr);
  panel = &form;
  qlm::Form1Window window(form, prompt);
  QSocketNotifier notifier(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(signal_pipe[0], &byte, 1);
    window.close();
  });

  form.Form_Load();
  window.sync();
  window.show();
  return app.exec();
}
