// Cost on the caller's thread of one trace line written to an output file:
// a regular file, /dev/null, and a pipe nobody reads (every line dropped once
// the buffer is full). Target: under 2 us per line in every case, so that a
// traced read cycle (51 lines) stays well inside one tick and a stalled reader
// costs no more than a fast one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "output_file.h"

namespace {

const std::string kLine = "MiscCommand code=2 address=2 register=16 data=5 -> 0\n";

void write_lines(benchmark::State& state, const std::string& path) {
  std::string error;
  auto output = qlm::OutputFile::open(path, error, [](const std::string&) {}, {.name = "trace"});
  if (!output) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) output->write(kLine);
  state.SetItemsProcessed(state.iterations());
  state.counters["dropped"] = static_cast<double>(output->dropped_lines());
}

void BM_RegularFile(benchmark::State& state) {
  char path[] = "/tmp/qlm_bench_trace_XXXXXX";
  const int fd = ::mkstemp(path);
  ::close(fd);
  write_lines(state, path);
  std::remove(path);
}
BENCHMARK(BM_RegularFile);

void BM_DevNull(benchmark::State& state) { write_lines(state, "/dev/null"); }
BENCHMARK(BM_DevNull);

void BM_StalledPipe(benchmark::State& state) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK) != 0) return state.SkipWithError("no pipe");
  const std::string junk(4096, '#');
  while (::write(ends[1], junk.data(), junk.size()) > 0) {
  }
  write_lines(state, "/proc/self/fd/" + std::to_string(ends[1]));
  ::close(ends[0]);
  ::close(ends[1]);
}
BENCHMARK(BM_StalledPipe);

}  // namespace

BENCHMARK_MAIN();
