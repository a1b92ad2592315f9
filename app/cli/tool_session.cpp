/*
 * Holds the state of a command's run: connect() builds the adapter control from a factory, opens
 * the first free adapter and keeps it for read_module(). Trace output goes through trace_forward_,
 * which can be handed to a backend before the file exists and gets its target in open_trace().
 * Errors go to the error stream as single lines, and the failing calls return the exit status with
 * them.
 */
#include "tool_session.h"

#include "backend_setup.h"
#include "printable_text.h"
#include "read_sequence.h"
#include "termination_signals.h"
#include "tool_exit.h"

namespace qlm::tool {

// Keeps references to all three arguments, so they must outlive the session. The address is copied
// here, and a later change in the options does not reach it.
ToolSession::ToolSession(const GlobalOptions& options, LineOutput& out, std::ostream& err)
    : options_(options),
      out_(out),
      err_(err),
      trouble_status_(kExitFailure),
      address_(options.address) {}

void ToolSession::use_address_unless_given(int address) {
  if (options_.address_text.empty()) address_ = address;
}

// A second call finds the file open and returns the same forwarder. A null result alone is no
// failure: without a trace path the status stays kExitOk.
TextOutput* ToolSession::open_trace(int& status) {
  status = kExitOk;
  if (options_.trace_path.empty()) return nullptr;
  if (trace_) return &trace_forward_;
  std::string why;
  trace_ = OutputFile::open(
      options_.trace_path, why, [this](const std::string& problem) { say(problem); },
      {.name = "trace"});
  if (!trace_) {
    status = fail(kExitUsage, "cannot create trace file '" + options_.trace_path + "': " + why);
    return nullptr;
  }
  trace_forward_.set_target(trace_.get());
  return &trace_forward_;
}

Reading ToolSession::read_module() { return read_chip(*control_, bus_address()); }

int ToolSession::termination_fd(std::string& error) {
  // A negative descriptor counts as not made yet, so a failed attempt is tried again at the next
  // call.
  if (termination_fd_ < 0) termination_fd_ = watch_termination_signals(error);
  return termination_fd_;
}

// An empty array is put back after the take, so collecting goes on. If keep_results() was never
// called, the answer is an empty array and nothing starts being kept.
Json ToolSession::take_results() {
  if (!results_) return Json::array();
  Json taken = std::move(*results_);
  results_ = Json::array();
  return taken;
}

ToolSession::~ToolSession() {
  // The control goes first, as it may still write to the trace while it closes.
  if (control_) control_->CloseDevices();
  control_.reset();
  if (trace_) trace_->close();
}

void ToolSession::say(std::string_view message) {
  err_ << kProgram << ": " << message_text(message) << std::endl;
}

int ToolSession::fail(int status, std::string_view message) {
  say(message);
  return status;
}

void ToolSession::say_backend(std::string_view message) {
  err_ << kProgram << ": " << control_free_text(message) << std::endl;
}

int ToolSession::fail_backend(int status, std::string_view message) {
  say_backend(message);
  return status;
}

// While connect() lists and opens adapters the text is held back for its error line; at other
// times it is printed at once.
void ToolSession::notice(const std::string& text) {
  if (collecting_)
    collected_.push_back(text);
  else
    say_backend(text);
}

int ToolSession::connect() {
  if (control_) return kExitOk;  // a session kept open across commands (the Python package)
  TextOutput* trace = options_.trace_path.empty() ? nullptr : &trace_forward_;
  BackendChoice chosen =
      backend_ ? BackendChoice{backend_, ""}
               : tool_backend(options_, trace, [this](const AdapterNotice& n) { notice(n.text); });
  // Checked before open_trace(), so that options which give no backend do not create a trace file.
  if (!chosen.factory) return fail_backend(kExitUsage, chosen.error);
  int status = kExitOk;
  if (trace && !open_trace(status)) return status;

  control_ = chosen.factory();
  collecting_ = true;
  int32_t count = 0;
  std::string names;
  control_->ListFreeDevices(1, count, names);
  // Stays -1 when no adapter is free, so the test for 0 below fails in that case too.
  int16_t open_status = -1;
  if (count > 0) {
    // The list is separated by commas and the first name is taken; without a comma that is the
    // whole text.
    adapter_name_ = names.substr(0, names.find(','));
    open_status = control_->OpenDeviceByName(adapter_name_);
  }
  collecting_ = false;
  if (open_status == 0) return kExitOk;

  std::string why = count > 0 ? "cannot open \"" + adapter_name_ + "\" (status " +
                                    std::to_string(open_status) + ")"
                              : std::string("no free USB-to-I2C adapter");
  // The first explanation follows a colon, the others semicolons: "no free USB-to-I2C adapter: A;
  // B".
  for (std::size_t i = 0; i < collected_.size(); ++i) why += (i ? "; " : ": ") + collected_[i];
  collected_.clear();
  return fail_backend(trouble_status_, why);
}

}  // namespace qlm::tool
