#pragma once
// What one run of a command works with: the options given before it, the
// output, the error stream and, once connected, the open adapter with the
// module's bus address.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_control.h"
#include "adapter_host.h"
#include "deferred_output.h"
#include "global_options.h"
#include "line_output.h"
#include "output_file.h"
#include "reading.h"
#include "reading_json.h"

namespace qlm::tool {

class ToolSession {
 public:
  ToolSession(const GlobalOptions& options, LineOutput& out, std::ostream& err);
  ~ToolSession();  // closes the adapter, then lets the trace drain
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  const GlobalOptions& options() const { return options_; }
  LineOutput& out() { return out_; }
  std::ostream& err() { return err_; }

  // "qlm6610: MESSAGE" on one line; text from outside (a path, a bus name) is
  // printed escaped.
  void say(std::string_view message);
  // The same, returning `status`: `return session.fail(kExitFailure, "...")`.
  int fail(int status, std::string_view message);
  // The same for a backend's text (its notices, its errors, the names it
  // lists), which escaped its names from outside itself: only control
  // characters are guarded, so that no backslash is shown doubled twice.
  void say_backend(std::string_view message);
  int fail_backend(int status, std::string_view message);

  // The exit status of a device or transfer failure: kExitFailure, except for
  // a command whose 1 means something else (diff).
  int trouble_status() const { return trouble_status_; }
  void set_trouble_status(int status) { trouble_status_ = status; }

  // Opens the adapter that the options name (and the trace file). Returns
  // kExitOk, or the exit status after one line that says why.
  int connect();
  // Makes connect() take its adapter from `factory` instead of the options:
  // a command run against a chip of a test's making.
  void use_backend(AdapterFactory factory) { backend_ = std::move(factory); }

  // The --trace file for a command that builds its backends itself (serve):
  // null without --trace; kExitUsage in `status` after one line when the file
  // cannot be created. connect() opens it by itself.
  TextOutput* open_trace(int& status);
  AdapterControl& link() { return *control_; }
  const std::string& adapter_name() const { return adapter_name_; }

  // The module's 7-bit address: --address, or what a command takes instead
  // when --address was not given (a snapshot's address).
  int address() const { return address_; }
  int16_t bus_address() const { return static_cast<int16_t>(address_ * 2); }
  void use_address_unless_given(int address);

  // One read cycle of the module (after connect).
  Reading read_module();

  // The descriptor the termination signals arrive on (termination_signals.h):
  // the program's own, watched from the start of main; made on first use when
  // the session runs elsewhere (a test). -1 with `error` set when it cannot be.
  int termination_fd(std::string& error);
  void use_termination_fd(int fd) { termination_fd_ = fd; }

  // What a command found, as data, for a caller that runs commands in process
  // and wants more than their lines (the Python package): after
  // keep_results(), each command that has results adds them in the order it
  // prints them; the tool itself keeps none.
  void keep_results() { results_ = Json::array(); }
  void add_result(Json record) {
    if (results_) results_->push_back(std::move(record));
  }
  // The results added since the last take (an array), and the list emptied.
  Json take_results();

 private:
  void notice(const std::string& text);

  const GlobalOptions& options_;
  LineOutput& out_;
  std::ostream& err_;
  int trouble_status_;
  int address_;
  std::unique_ptr<OutputFile> trace_;
  DeferredOutput trace_forward_;                // outlives the control that writes to it
  std::unique_ptr<AdapterControl> control_;
  std::string adapter_name_;
  AdapterFactory backend_;  // when set, the adapter connect() opens
  std::optional<Json> results_;  // kept only when asked for
  // While the adapter is being opened, the backend's explanations are kept for
  // the one line that says why it failed.
  bool collecting_ = false;
  std::vector<std::string> collected_;
  int termination_fd_ = -1;
};

}  // namespace qlm::tool
