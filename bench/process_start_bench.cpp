// Whole processes from exec to exit, several commands interleaved round by
// round on the same machine, so that drifts of its load hit each alike.
// Prints each command's median and its ratio to the first command's.
// Usage: bench_process_start ROUNDS COMMAND... with the commands separated
// by "--", e.g.  bench_process_start 500 one_line -- qlm6610 --simulate read --json
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One run, output to /dev/null; the wall time in microseconds, or -1.
double run_once(const std::vector<char*>& argv, posix_spawn_file_actions_t* actions) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::micro>(took).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_process_start ROUNDS COMMAND [-- COMMAND]...\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(argv[i]);
  }
  for (auto& c : commands) c.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  std::vector<std::vector<double>> times(commands.size());
  for (int warm = 0; warm < 10; ++warm)
    for (auto& c : commands) run_once(c, &actions);
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const double us = run_once(commands[i], &actions);
      if (us < 0) {
        std::cerr << "command " << i + 1 << " failed\n";
        return 1;
      }
      times[i].push_back(us);
    }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::string line;
    for (char* a : commands[i])
      if (a) line += (line.empty() ? "" : " ") + std::string(a);
    std::cout << std::fixed << std::setprecision(0) << std::setw(7) << medians[i] << " us  "
              << std::setprecision(2) << medians[i] / medians[0] << "x  " << line << '\n';
  }
  posix_spawn_file_actions_destroy(&actions);
  return 0;
}
