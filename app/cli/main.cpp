// qlm6610: the command-line tool. Reads, watches and sets the module from
// scripts, through the same backends and chip model as the panel.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "adapter_error.h"
#include "cli_conventions.h"
#include "line_output.h"
#include "printable_text.h"
#include "process_arguments.h"
#include "serve_runner.h"
#include "standard_descriptors.h"
#include "termination_signals.h"
#include "tool_command_line.h"
#include "tool_exit.h"
#include "tool_session.h"

int main(int argc, char** argv) {
  using namespace qlm::tool;
  qlm::prepare_standard_descriptors();
  qlm::ignore_broken_pipe();
  qlm::ignore_file_size_limit();
  // From the first moment: a signal that comes while the adapter opens must
  // end a watch after its cycle, and must not leave a half-made snapshot
  // file. A command that holds them finishes what it is doing, then the
  // program ends as the signal would have ended it; for the others they are
  // given back once the command is known. In the serve program a signal the
  // tool passed on over the hand-over, pending and blocked, comes here, once
  // the handlers are in place.
  std::string signal_error;
  const int signal_fd = qlm::watch_termination_signals(signal_error);
  keep_process_arguments(argc, argv);
#ifdef QLM_SERVE_PROGRAM
  // qlm6610-serve: `serve` runs here rather than handing over to itself.
  set_serve_runner(&serve_here);
#endif
  LineOutput out(fileno(stdout), std::cerr);

  ToolCommandLine line;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string error = line.parse(args);
  const bool runs = error.empty() && line.command() && !line.command_help() && !line.global().help &&
                    !line.global().version;
  if (!runs || !line.command()->holds_termination_signals()) qlm::stop_watching_termination_signals();
  if (!error.empty())
    return qlm::cli::report_usage_error(std::cerr, kProgram, qlm::message_text(error));
  if (line.command() && line.command_help()) {
    out.write(line.help(*line.command()));
    return kExitOk;
  }
  if (line.global().help) {
    out.write(line.help());
    return kExitOk;
  }
  if (line.global().version) {
    out.write(ToolCommandLine::version_text());
    return kExitOk;
  }

  int status = kExitOk;
  {
    ToolSession session(line.global(), out, std::cerr);
    if (signal_fd >= 0) session.use_termination_fd(signal_fd);
    try {
      status = line.command()->run(session);
    } catch (const qlm::AdapterError& e) {
      status = session.fail_backend(session.trouble_status(), std::string("adapter error: ") + e.what());
    } catch (const std::exception& e) {
      status = session.fail(session.trouble_status(), std::string("unexpected error: ") + e.what());
    }
    // Output nobody could read (a full disk) is a failure; a reader that went
    // away (`| head`) took what it wanted.
    if (out.write_failed() && status == kExitOk) status = session.trouble_status();
  }  // the adapter closed, the trace drained
  if (const int signal = qlm::pending_termination_signal()) qlm::end_as_by_signal(signal);
  return status;
}
