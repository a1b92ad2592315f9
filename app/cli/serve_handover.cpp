// `serve` in the tool: the serve program takes over this process with the
// same command line (same process id, descriptors and signals, so a service
// manager sees no difference), and parses and runs it as the tool would. A
// stop signal sent in the hand-over stays pending across it, for the serve
// program to take.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "process_arguments.h"
#include "serve_runner.h"
#include "termination_signals.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

constexpr const char* kServeProgram = "qlm6610-serve";

ServeRunner chosen_runner = &hand_serve_over;

// The folder of this program's own executable, "" when it cannot be known.
std::string own_folder() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "";
  const std::string exe(path.data(), static_cast<std::size_t>(length));
  return exe.substr(0, exe.rfind('/'));
}

// Next to the tool (a build folder, or a relocated install), then the
// install's own libexec folder, found from the tool's folder and as
// configured.
std::vector<std::string> candidates() {
  std::vector<std::string> paths;
  const std::string folder = own_folder();
  if (!folder.empty()) {
    paths.push_back(folder + "/" + kServeProgram);
    paths.push_back(folder + "/" QLM_LIBEXEC_FROM_BINDIR "/" + kServeProgram);
  }
  paths.push_back(std::string(QLM_LIBEXEC_DIR "/") + kServeProgram);
  return paths;
}

}  // namespace

void set_serve_runner(ServeRunner runner) { chosen_runner = runner; }

int run_serve_command(ServeOptions& options, ToolSession& session) {
  return chosen_runner(options, session);
}

int hand_serve_over(ServeOptions&, ToolSession& session) {
  const std::span<char* const> args = process_arguments();
  // Only a program's own command line can be handed over: in a host that is
  // no such program (the Python package) serve is not a command to run.
  if (args.empty())
    return session.fail(kExitUsage, "serve runs as a program of its own: start qlm6610 serve");
  std::string looked;
  for (const std::string& path : candidates()) {
    if (::access(path.c_str(), X_OK) != 0) {
      looked += (looked.empty() ? "" : ", ") + path;
      continue;
    }
    std::vector<char*> argv(args.begin(), args.end());
    if (argv.empty()) argv.push_back(nullptr);
    argv[0] = const_cast<char*>(path.c_str());
    argv.push_back(nullptr);
    int error = 0;
    {
      // A stop signal that came or comes now is the serve program's to take:
      // exec drops this program's handlers but keeps a blocked, pending signal.
      const TerminationSignalsForExec passed_on;
      ::execv(path.c_str(), argv.data());
      error = errno;
    }
    return session.fail(kExitFailure, "cannot start the exporter " + path + ": " +
                                          std::strerror(error));
  }
  return session.fail(kExitFailure, std::string("cannot find the exporter ") + kServeProgram +
                                        " (looked for " + looked + ")");
}

}  // namespace qlm::tool
