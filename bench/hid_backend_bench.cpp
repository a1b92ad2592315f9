// Cost of the HID backend's own work per byte read and write, against
// emulated bridges that answer at once in memory: what the backend adds to
// each transfer beside the bridge's round trips. The figure for the real
// path (hidapi, hidraw, uhid) against the kernel's driver comes from the VM
// bench (tests/vm/hid_read_cost.cpp). Target: under 2 us per byte read.
#include <benchmark/benchmark.h>

#include "adapter_notice.h"
#include "cp2112_model.h"
#include "emulated_hid.h"
#include "hid_adapter.h"
#include "mcp2221_model.h"

namespace {

template <typename Model>
class OpenBridge {
 public:
  OpenBridge() {
    bus_.add_chip(5);
    bench_.add("b", model_, "emu:b", "S");
    qlm::HidSettings s;
    s.notices = [](const qlm::AdapterNotice&) {};
    link_ = qlm::make_hid_adapter(s, bench_.system());
    int32_t count = 0;
    std::string names;
    link_->ListFreeDevices(1, count, names);
    ok_ = count == 1 && link_->OpenDeviceByName(names) == 0;
  }
  bool ok() const { return ok_; }
  qlm::AdapterControl& link() { return *link_; }

 private:
  qlm::emu::ChipBus bus_;
  Model model_{bus_};
  qlm::test::EmulatedBench bench_;
  std::unique_ptr<qlm::AdapterControl> link_;
  bool ok_ = false;
};

template <typename Model>
void ByteRead(benchmark::State& state) {
  OpenBridge<Model> b;
  if (!b.ok()) {
    state.SkipWithError("cannot open the emulated bridge");
    return;
  }
  int16_t reg = 0;
  for (auto _ : state) {
    int16_t data = 0;
    benchmark::DoNotOptimize(b.link().MiscCommand(qlm::kMiscByteRead, 10, reg, data));
    reg = static_cast<int16_t>((reg + 1) & 0x7F);
  }
}

template <typename Model>
void ByteWrite(benchmark::State& state) {
  OpenBridge<Model> b;
  if (!b.ok()) {
    state.SkipWithError("cannot open the emulated bridge");
    return;
  }
  for (auto _ : state) {
    int16_t data = 0x5A;
    benchmark::DoNotOptimize(b.link().MiscCommand(qlm::kMiscByteWrite, 10, 0x10, data));
  }
}

BENCHMARK(ByteRead<qlm::emu::Cp2112Model>)->Name("HidBackend/Cp2112/ByteRead");
BENCHMARK(ByteWrite<qlm::emu::Cp2112Model>)->Name("HidBackend/Cp2112/ByteWrite");
BENCHMARK(ByteRead<qlm::emu::Mcp2221Model>)->Name("HidBackend/Mcp2221/ByteRead");
BENCHMARK(ByteWrite<qlm::emu::Mcp2221Model>)->Name("HidBackend/Mcp2221/ByteWrite");

}  // namespace

BENCHMARK_MAIN();
