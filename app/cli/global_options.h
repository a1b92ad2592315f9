#pragma once
// The options that come before the command: which adapter and the call trace
// (backend_command_line.h), and which address.
#include <string>

#include "backend_command_line.h"
#include "chip.h"

namespace qlm::tool {

struct GlobalOptions : BackendCommandLine {
  std::string address_text;  // --address as given: decimal, or hex with 0x
  int address = kFirstAddress;  // 7-bit, checked
  bool help = false;
  bool version = false;
};

// Checks what the parser cannot: --address in 1..31, and the backend options
// (check_backend_options). Fills `address`. Returns the usage error's line, or "".
std::string check_global_options(GlobalOptions& options);

}  // namespace qlm::tool
