// The simulated module's 51-read cycle with its chip in the program's memory
// (the unit tests' module) against the login's shared module, whose every
// transfer locks, reads and (after a change) writes the state file; and a
// set's read-modify-write, which writes the file.
#include <benchmark/benchmark.h>

#include "read_sequence.h"
#include "simulated_module.h"

namespace {

void open(qlm::AdapterControl& module) { module.OpenDeviceByName(qlm::SimulatedModule::kAdapterName); }

void BM_ReadCycle_OwnModule(benchmark::State& state) {
  qlm::SimulatedModuleOptions options;
  options.shared = false;
  auto module = qlm::make_simulated_module(options);
  open(*module);
  for (auto _ : state) benchmark::DoNotOptimize(qlm::read_chip(*module, 2));
}
BENCHMARK(BM_ReadCycle_OwnModule)->Unit(benchmark::kMicrosecond);

void BM_ReadCycle_SharedModule(benchmark::State& state) {
  auto module = qlm::make_simulated_module({});
  open(*module);
  for (auto _ : state) benchmark::DoNotOptimize(qlm::read_chip(*module, 2));
}
BENCHMARK(BM_ReadCycle_SharedModule)->Unit(benchmark::kMicrosecond);

// A read and a write of port 2's control register, as `set` does per field.
template <bool kShared>
void BM_ReadModifyWrite(benchmark::State& state) {
  qlm::SimulatedModuleOptions options;
  options.shared = kShared;
  auto module = qlm::make_simulated_module(options);
  open(*module);
  int16_t bit = 0;
  for (auto _ : state) {
    int16_t value = 0;
    module->MiscCommand(qlm::kMiscByteRead, 2, qlm::register_byte(qlm::kRegPortControl, 1), value);
    bit ^= 0x10;
    module->MiscCommand(qlm::kMiscByteWrite, 2, qlm::register_byte(qlm::kRegPortControl, 1), bit);
  }
}
BENCHMARK(BM_ReadModifyWrite<false>)->Name("BM_ReadModifyWrite_OwnModule")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadModifyWrite<true>)->Name("BM_ReadModifyWrite_SharedModule")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
