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
#include "bus_hold.h"
#include "chip.h"
#include "field_assignments.h"
#include "field_text.h"
#include "line_output.h"
#include "read_sequence.h"
#include "reading_json.h"
#include "register_update.h"
#include "register_write.h"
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
// A value the package refuses before anything is sent (qlm6610.UsageError).
struct NativeUsage : std::runtime_error {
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

// The register bytes the read cycle reads: the ones the chip has.
bool is_chip_register(int register_byte) {
  for (const qlm::ReadStep& step : qlm::read_steps())
    if (step.register_byte == register_byte) return true;
  return false;
}

void check_register(int register_byte) {
  if (!is_chip_register(register_byte))
    throw NativeUsage("register byte " + std::to_string(register_byte) +
                      " is none of the chip's (register number x 8 + port index)");
}

// What `set` would refuse of a raw write: a register no field writes, a value
// that is no byte, bits that no field writes.
void check_register_write(int register_byte, int value) {
  check_register(register_byte);
  const int number = qlm::register_number_of(register_byte);
  const std::string label = qlm::tool::register_label(register_byte);
  if (qlm::is_read_only_register(number)) throw NativeUsage(label + " is read-only");
  if (value < 0 || value > 0xFF) throw NativeUsage(label + " takes a byte from 0 to 255, not " + std::to_string(value));
  if (const int loose = value & ~qlm::writable_mask(number))
    throw NativeUsage(label + ": bits " + qlm::tool::hex_byte(loose) + " are read-only (writable " +
                      qlm::tool::hex_byte(qlm::writable_mask(number)) + ")");
}

// A raw write as read back: the byte, and the fields that hold other than
// written ({"port2.port_disable": 0}), as a JSON object.
struct RegisterWrite {
  int read_back = 0;
  std::string differing = "{}";
};

struct CommandResult {
  int status = kExitOk;
  std::string out;
  std::string message;  // what it said on standard error, one line each
  std::string results;  // what it found as data: a JSON array (ToolSession::add_result)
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
    session_->keep_results();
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
      session.take_results();
      // As the tool's main does: an error raised in a transfer ends the command.
      try {
        result.status = line.command()->run(session);
      } catch (const qlm::AdapterError& e) {
        result.status = session.fail(session.trouble_status(), std::string("adapter error: ") + e.what());
      }
      result.out = out_->take();
      result.results = session.take_results().dump();
      result.message = messages_of(err_.str());
      err_.str("");
      return result;
    });
  }

  // One byte read of a register byte, as the read cycle makes it.
  int read_register(int register_byte) {
    check_register(register_byte);
    return serialised([&] {
      qlm::tool::ToolSession& session = open_session();
      std::vector<qlm::tool::RegisterUpdate> updates{{static_cast<int16_t>(register_byte)}};
      std::string error;
      if (!transfer([&] { return qlm::tool::read_before(session.link(), session.bus_address(), updates, error); },
                    error))
        throw NativeFailure(error);
      return updates[0].before;
    });
  }

  // A control register written whole, as `set` writes one: read, written
  // (never a bit that no field writes: the value has none), read back.
  RegisterWrite write_register(int register_byte, int value) {
    check_register_write(register_byte, value);
    return serialised([&] {
      qlm::tool::ToolSession& session = open_session();
      std::vector<qlm::tool::RegisterUpdate> updates{{static_cast<int16_t>(register_byte)}};
      std::string error;
      const bool done = transfer([&] {
        // The read, the write and the read-back are one step for other
        // programs on the module, as the tool's set makes them.
        qlm::BusHold hold(session.link());
        if (!qlm::tool::read_before(session.link(), session.bus_address(), updates, error)) {
          error += "; nothing was written";
          return false;
        }
        updates[0].wanted = value;
        return qlm::tool::write_and_read_back(session.link(), session.bus_address(), updates, error);
      }, error);
      if (!done) throw NativeFailure(error);
      const qlm::tool::RegisterUpdate& u = updates[0];
      qlm::tool::Json differing = qlm::tool::Json::object();
      const int port = qlm::port_index_of(register_byte);
      for (const qlm::FieldRef& ref : qlm::all_field_refs()) {
        const qlm::FieldInfo& f = *ref.field;
        if (ref.register_byte() != register_byte || ref.port != port || !f.writable) continue;
        const int asked = f.value_in(u.wanted), now = f.value_in(u.after);
        const bool acted_on = f.self_clearing && asked != 0 && now == 0;  // a reset done
        if (now != asked && !acted_on) differing[ref.name()] = now;
      }
      return RegisterWrite{u.after, differing.dump()};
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

  // Transfers as a command makes them: an error the adapter raises ends them
  // with its message in `error`.
  template <class Transfers>
  static bool transfer(Transfers transfers, std::string& error) {
    try {
      return transfers();
    } catch (const qlm::AdapterError& e) {
      error = std::string("adapter error: ") + e.what();
      return false;
    }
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
  py::register_exception<NativeUsage>(m, "NativeUsageError");

  py::class_<RegisterWrite>(m, "RegisterWrite")
      .def_readonly("read_back", &RegisterWrite::read_back)
      .def_readonly("differing", &RegisterWrite::differing);

  py::class_<CommandResult>(m, "CommandResult")
      .def_readonly("status", &CommandResult::status)
      .def_readonly("out", &CommandResult::out)
      .def_readonly("message", &CommandResult::message)
      .def_readonly("results", &CommandResult::results);

  py::class_<NativeModule>(m, "NativeModule")
      .def(py::init<const std::vector<std::string>&, bool>(), py::arg("global_args"),
           py::arg("connect") = true)
      .def("read_json", &NativeModule::read_json)
      .def("run", &NativeModule::run, py::arg("command_args"))
      .def("read_register", &NativeModule::read_register, py::arg("register_byte"))
      .def("write_register", &NativeModule::write_register, py::arg("register_byte"), py::arg("value"))
      .def("close", &NativeModule::close)
      .def_property_readonly("adapter_name", &NativeModule::adapter_name)
      .def_property_readonly("address", &NativeModule::address)
      .def_property_readonly("closed", &NativeModule::closed);

  m.def("check_assignments", &check_assignments, py::arg("arguments"));
  m.def("settable_fields_help", &qlm::tool::settable_fields_help);
  // A reading's JSON with every key and no value: what a Reading's attributes are.
  m.def("reading_keys_json", [] { return qlm::tool::reading_json(qlm::Reading{}).dump(); });
  m.def("version", [] { return std::string(QLM_VERSION); });
}
