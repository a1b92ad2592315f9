// qlm6610 from exec to exit: `--simulate read` against `--version`, so that
// what the tool adds to its own start-up shows (goal: at most 1.5 times).
// Usage: bench_tool_startup [google benchmark options]; the tool is the one
// built beside it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the tool with its output to /dev/null and waits for it.
void run_tool(benchmark::State& state, std::vector<std::string> args) {
  args.insert(args.begin(), QLM6610_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, QLM6610_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the tool");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the tool failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_Version(benchmark::State& state) { run_tool(state, {"--version"}); }
void BM_ReadSimulated(benchmark::State& state) { run_tool(state, {"--simulate", "read"}); }
void BM_ReadSimulatedJson(benchmark::State& state) { run_tool(state, {"--simulate", "read", "--json"}); }

BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadSimulated)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadSimulatedJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
