// qlm6610._native: the tool's own session and commands for the Python package.
// A Module keeps one session, and so one open adapter, for its life; each call
// runs the tool's command of the same name on it, so that Python sees what
// `qlm6610 COMMAND` prints, byte for byte, and exits with.
//
// A Module may be shared between Python threads: each call runs the session
// under the module's own lock with the GIL released, so calls follow one
// another, close() waits for the call in flight, and what a command printed is
// taken before the next one starts. A Module is its opening process's: after
// fork() the child's copy refuses every call (its lock may have been copied
// held, and its adapter is the parent's) and close() there lets go of it
// without touching the adapter.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "adapter_error.h"
#include "field_assignments.h"
#include "line_output.h"
#include "reading_json.h"
#include "tool_command_line.h"
#include "tool_exit.h"
#include "tool_session.h"

namespace py = pybind11;

namespace {

using qlm::tool::kExitOk;

// A failure with the tool's message (qlm6610.Error in Python); usage errors
// are ValueErrors.
struct NativeFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
using qlm::tool::kExitUsage;

// What a command prints on standard output, kept in memory: the tool's
// LineOutput writes to a descriptor, here one of an anonymous file.
class CapturedOutput {
 public:
  CapturedOutput() : fd_(memfd_create("qlm6610-output", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot make an output buffer: errno " + std::to_string(errno));
  }
  ~CapturedOutput() { ::close(fd_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  int fd() const { return fd_; }

  // Everything written since the last take, and the buffer emptied.
  std::string take() {
    std::string text;
    const off_t size = lseek(fd_, 0, SEEK_CUR);
    if (size > 0) {
      text.resize(static_cast<std::size_t>(size));
      std::size_t got = 0;
      while (got < text.size()) {
        const ssize_t n = pread(fd_, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      text.resize(got);
    }
    if (ftruncate(fd_, 0) == 0) lseek(fd_, 0, SEEK_SET);
    return text;
  }

 private:
  int fd_;
};

// The messages a session says ("qlm6610: ...") without the program's name.
std::string messages_of(const std::string& err) {
  std::string out;
  std::istringstream lines(err);
  const std::string lead = std::string(qlm::tool::kProgram) + ": ";
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(lead)) line.erase(0, lead.size());
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

struct CommandResult {
  int status = kExitOk;
  std::string out;
  std::string message;  // what it said on standard error, one line each
};

// One command line of the tool on a session (or, for commands that need no
// module, on a session never connected).
class NativeModule {
 public:
  // `global_args`: the tool's options before the command (--simulate, --bus
  // BUS, --hid, --address N, --trace FILE, ...). Connects at once unless
  // `connect` is false.
  NativeModule(const std::vector<std::string>& global_args, bool connect)
      : owner_(getpid()),
        out_(std::make_unique<CapturedOutput>()),
        line_out_(std::make_unique<qlm::tool::LineOutput>(out_->fd(), err_)) {
    std::vector<std::string> args = global_args;
    args.push_back("read");  // a command is needed to parse the options before it
    if (const std::string error = line_.parse(args); !error.empty())
      throw py::value_error(error);
    session_ = std::make_unique<qlm::tool::ToolSession>(line_.global(), *line_out_, err_);
    if (connect) {
      int status;
      {
        py::gil_scoped_release unlocked;
        status = session_->connect();
      }
      if (status != kExitOk) {
        const std::string message = messages_of(err_.str());
        session_.reset();
        if (status == kExitUsage) throw py::value_error(message);
        throw NativeFailure(message);
      }
      err_.str("");
    }
  }

  ~NativeModule() {
    // A child's copy of the parent's session: closing it would close the
    // parent's adapter under it (and wait for a trace thread the child never
    // had). The child's memory goes when it exits.
    if (forked()) {
      (void)session_.release();
      (void)line_out_.release();
    }
  }

  // One read cycle as the tool's JSON line ("qlm6610 read --json").
  std::string read_json() {
    return serialised([this] {
      qlm::tool::ToolSession& session = open_session();
      try {
        return qlm::tool::json_line(qlm::tool::reading_json(session.read_module()));
      } catch (const qlm::AdapterError& e) {
        err_.str("");
        session.say(std::string("adapter error: ") + e.what());
        const std::string message = messages_of(err_.str());
        err_.str("");
        throw NativeFailure(message);
      }
    });
  }

  // `qlm6610 COMMAND ARGS...` on this module: status, standard output, messages.
  CommandResult run(const std::vector<std::string>& command_args) {
    return serialised([&] {
      qlm::tool::ToolSession& session = open_session();
      qlm::tool::ToolCommandLine line;
      CommandResult result;
      if (const std::string error = line.parse(command_args); !error.empty()) {
        result.status = kExitUsage;
        result.message = error;
        return result;
      }
      err_.str("");
      out_->take();
      // As the tool's main does: an error raised in a transfer ends the command.
      try {
        result.status = line.command()->run(session);
      } catch (const qlm::AdapterError& e) {
        result.status = session.fail(session.trouble_status(), std::string("adapter error: ") + e.what());
      }
      result.out = out_->take();
      result.message = messages_of(err_.str());
      err_.str("");
      return result;
    });
  }

  std::string adapter_name() {
    return serialised([this] { return session_ ? session_->adapter_name() : std::string(); });
  }
  int address() {
    return serialised([this] { return session_ ? session_->address() : 0; });
  }
  bool closed() {
    if (forked()) return true;
    return serialised([this] { return !session_; });
  }

  // Waits for the call in flight; later calls raise "the module is closed".
  void close() {
    if (forked()) {
      (void)session_.release();  // the parent's adapter, left alone (see ~NativeModule)
      return;
    }
    serialised([this] { session_.reset(); });  // closes the adapter, lets the trace drain
  }

 private:
  bool forked() const { return getpid() != owner_; }

  // `work` under the module's lock, with the GIL released so that other
  // threads run meanwhile. `work` touches no Python object; what it throws
  // reaches Python once the lock is let go and the GIL taken back.
  template <class Work>
  auto serialised(Work work) -> decltype(work()) {
    if (forked())  // before the lock: fork() may have copied it held
      throw NativeFailure("this module was opened by process " + std::to_string(owner_) +
                          "; a process made by fork() cannot share its adapter: open one of its own there");
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    return work();
  }

  qlm::tool::ToolSession& open_session() {
    if (!session_) throw NativeFailure("the module is closed");
    return *session_;
  }

  const pid_t owner_;
  std::mutex mutex_;  // held for each call's whole run

  std::ostringstream err_;
  std::unique_ptr<CapturedOutput> out_;
  std::unique_ptr<qlm::tool::LineOutput> line_out_;
  qlm::tool::ToolCommandLine line_;  // owns the options the session reads
  std::unique_ptr<qlm::tool::ToolSession> session_;
};

// `set`'s FIELD=VALUE arguments as the tool checks them: "" or the problem.
std::string check_assignments(const std::vector<std::string>& arguments) {
  return qlm::tool::parse_assignments(arguments).error;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The tool's session and commands, for the qlm6610 package.";
  py::register_exception<NativeFailure>(m, "NativeError");

  py::class_<CommandResult>(m, "CommandResult")
      .def_readonly("status", &CommandResult::status)
      .def_readonly("out", &CommandResult::out)
      .def_readonly("message", &CommandResult::message);

  py::class_<NativeModule>(m, "NativeModule")
      .def(py::init<const std::vector<std::string>&, bool>(), py::arg("global_args"),
           py::arg("connect") = true)
      .def("read_json", &NativeModule::read_json)
      .def("run", &NativeModule::run, py::arg("command_args"))
      .def("close", &NativeModule::close)
      .def_property_readonly("adapter_name", &NativeModule::adapter_name)
      .def_property_readonly("address", &NativeModule::address)
      .def_property_readonly("closed", &NativeModule::closed);

  m.def("check_assignments", &check_assignments, py::arg("arguments"));
  m.def("version", [] { return std::string(QLM_VERSION); });
}
