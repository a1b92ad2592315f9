// The simulated module's 51-read cycle with its chip in the program's memory
// (the unit tests' module) against the login's shared module: held for the
// cycle as read_chip holds it (the lock taken and the state file read once),
// and the same 51 reads each a step of its own (the lock and the read once a
// transfer, as every cycle was before the hold). A set's read-modify-write,
// which writes the file. And a read after the clock jumped ahead, which must
// cost the same however far it jumped.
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

// The cycle's reads without the cycle's hold: each takes the lock and reads
// the file by itself.
void BM_ReadCycle_SharedModule_LockEachTransfer(benchmark::State& state) {
  auto module = qlm::make_simulated_module({});
  open(*module);
  for (auto _ : state) {
    for (const qlm::ReadStep& step : qlm::read_steps()) {
      int16_t data = 0;
      module->MiscCommand(qlm::kMiscByteRead, 2, step.register_byte, data);
      benchmark::DoNotOptimize(data);
    }
  }
}
BENCHMARK(BM_ReadCycle_SharedModule_LockEachTransfer)->Unit(benchmark::kMicrosecond);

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

// Port 4's status read after the clock jumped the argument's hours ahead:
// its overload and retry every 30 s must not be lived one by one.
void BM_ReadAfterClockJump(benchmark::State& state) {
  uint64_t now_ms = 0;
  qlm::SimulatedModuleOptions options;
  options.shared = false;
  options.clock_ms = [&now_ms] { return now_ms; };
  auto module = qlm::make_simulated_module(options);
  open(*module);
  const uint64_t jump_ms = static_cast<uint64_t>(state.range(0)) * 3'600'000;
  for (auto _ : state) {
    now_ms += jump_ms;
    int16_t data = 0;
    module->MiscCommand(qlm::kMiscByteRead, 2, qlm::register_byte(qlm::kRegDetectStatus, 3), data);
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_ReadAfterClockJump)->Arg(1)->Arg(24)->Arg(24 * 365)->Arg(24 * 365 * 60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
