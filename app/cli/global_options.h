#pragma once
// The options that come before the command: which adapter, which address, the
// call trace.
#include <string>

#include "chip.h"

namespace qlm::tool {

struct GlobalOptions {
  bool simulate = false;
  bool hid = false;          // the HID backend (CP2112, MCP2221 through hidapi)
  std::string bus;           // --bus as given; empty: the first free USB bridge
  std::string address_text;  // --address as given: decimal, or hex with 0x
  int address = kFirstAddress;  // 7-bit, checked
  std::string trace_path;    // empty: no trace
  bool help = false;
  bool version = false;
};

// Checks what the parser cannot: --address in 1..31, and --simulate with
// --bus or --hid. Fills `address`. Returns the usage error's line, or "".
std::string check_global_options(GlobalOptions& options);

}  // namespace qlm::tool
