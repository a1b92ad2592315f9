// libFuzzer over the event driver: the fuzzer's bytes choose the events, the
// adapter faults and their arguments; any broken panel rule aborts with the
// driver's report, so the fuzzer keeps the input that shows it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "choices.h"
#include "panel_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qlm::reliability::ByteChoices choices(data, size);
  qlm::reliability::PanelDriver driver(choices);
  bool ok = driver.open_session();
  // A few events per byte at most, so one input stays short.
  for (std::size_t i = 0; ok && i < 2 * size + 1 && !choices.exhausted(); ++i) ok = driver.step();
  ok = ok && driver.close_session();
  if (!ok) {
    std::fprintf(stderr, "panel rule broken: %s\nlatest events:\n%s", driver.failure().c_str(),
                 driver.history().c_str());
    std::abort();
  }
  return 0;
}
