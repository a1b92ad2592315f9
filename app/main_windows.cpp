// qlm6610-panel on Windows: opens the first free USB-to-I2C bridge (or the
// simulated module) and shows the main panel, made of the Windows API's own
// controls, until the user closes it; optionally logs its read cycles. A
// program of the GUI subsystem: what it has to say goes to the console it
// was started from, else into a message box.
#include <windows.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend_factory.h"
#include "cli_conventions.h"
#include "command_line.h"
#include "deferred_output.h"
#include "form1.h"
#include "form1_window_windows.h"
#include "log_session.h"
#include "output_file.h"
#include "panel_notices.h"
#include "panel_trace_file.h"
#include "panel_thread.h"
#include "printable_text.h"
#include "standard_descriptors.h"
#include "termination_events_windows.h"
#include "termination_signals.h"
#include "windows_gui_output.h"
#include "windows_message_prompt.h"

namespace {

void tell(qlm::GuiStream stream, const std::string& text) {
  qlm::tell_user(stream, text, qlm::kPanelProgram);
}

// A line that cannot be used: one error line, and a pointer at --help when
// the line's form is at fault. Exit status 2 either way. Paths are shown as
// the user gave them; control characters escaped.
int command_line_error(const std::string& message, bool suggest_help) {
  const std::string shown = qlm::control_free_text(message);
  std::ostringstream text;
  if (suggest_help)
    qlm::cli::report_usage_error(text, qlm::kPanelProgram, shown);
  else
    text << qlm::kPanelProgram << ": " << shown << '\n';
  tell(qlm::GuiStream::kError, text.str());
  return qlm::cli::kUsageExitCode;
}

// Ctrl+C, Ctrl+Break or the console closing (when started from a console),
// log-off and shut-down: the panel closes as its window's close does.
class ConsoleCloseWatch {
 public:
  explicit ConsoleCloseWatch(qlm::Form1WindowsWindow& window) {
    std::string error;
    if (qlm::watch_termination_signals(error) < 0) return;
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_) return;
    thread_ = std::thread([this, &window] {
      const HANDLE waits[2] = {qlm::termination_event(), stop_};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) window.request_close();
    });
  }
  ~ConsoleCloseWatch() {
    if (thread_.joinable()) {
      SetEvent(stop_);
      thread_.join();
    }
    if (stop_) CloseHandle(stop_);
  }

 private:
  HANDLE stop_ = nullptr;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  qlm::prepare_standard_descriptors();
  // Both no-ops here, called as the Linux panel calls them.
  qlm::ignore_broken_pipe();
  qlm::ignore_file_size_limit();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const qlm::ParsedCommandLine parsed = qlm::parse_command_line(args);
  if (!parsed.error.empty()) return command_line_error(parsed.error, parsed.suggest_help);
  const qlm::CommandLine& options = parsed.options;
  if (options.help) {
    tell(qlm::GuiStream::kOutput, qlm::usage_text());
    return 0;
  }
  if (options.version) {
    tell(qlm::GuiStream::kOutput, qlm::version_text());
    return 0;
  }
  // Started from a console (a program of the GUI subsystem gets none of its
  // own): join it, so that its Ctrl+C closes the panel. Fails, harmlessly,
  // when the parent has none.
  if (!GetConsoleWindow()) AttachConsole(ATTACH_PARENT_PROCESS);

  qlm::BackendOptions backend = qlm::backend_options(options);
  qlm::Form1* panel = nullptr;  // set once made: the notices go to it
  backend.notices = qlm::panel_notices(panel);

  qlm::DeferredOutput trace;  // its file is created once the backend is chosen
  if (!options.trace_path.empty()) backend.trace = &trace;
  qlm::BackendChoice chosen = qlm::choose_backend(backend);
  if (!chosen.factory) return command_line_error(chosen.error, false);
  std::unique_ptr<qlm::OutputFile> trace_file;
  if (!options.trace_path.empty()) {
    std::string error;
    trace_file = qlm::open_panel_trace(options.trace_path, error);
    if (!trace_file) return command_line_error(error, false);
    trace.set_target(trace_file.get());
  }
  qlm::set_adapter_factory(std::move(chosen.factory));

  // The handlers run on a thread of their own once the window is up, so
  // that a slow bus never holds up the window; the log hears the panel
  // through it, on the window's thread. The log file is created before any
  // window, so that a bad path ends the program first.
  qlm::WindowsMessagePrompt prompt(L"qlm6610-panel");
  qlm::PanelThread panel_thread(prompt);
  qlm::Form1 form(panel_thread.prompt(), std::cerr);
  panel_thread.attach(form);
  qlm::LogSession log(panel_thread,
                      {.note = nullptr, .problem = [](const std::string& message) {
                         std::cerr << qlm::kPanelProgram << ": " << message << '\n';
                       }});
  std::string log_error;
  if (!options.log_path.empty() && !log.start(options.log_path, log_error))
    return command_line_error(log_error, false);

  panel = &form;
  qlm::Form1WindowsWindow window(form, prompt, GetModuleHandleW(nullptr));
  ConsoleCloseWatch console_close(window);
  form.Form_Load();
  window.run_on(panel_thread);
  window.sync();
  window.show(SW_SHOWDEFAULT);
  return window.run();
}
