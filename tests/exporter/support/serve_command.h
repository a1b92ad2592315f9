#pragma once
// The command line of the serve program: its binary (and subcommand, when it
// is one command of a tool), then `options`. The build names both.
#include <string>
#include <vector>

namespace qlm::test {

inline std::vector<std::string> serve_command(const std::vector<std::string>& options) {
  std::vector<std::string> argv{QLM_SERVE_BINARY};
  if (std::string(QLM_SERVE_SUBCOMMAND) != "") argv.push_back(QLM_SERVE_SUBCOMMAND);
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace qlm::test
