#pragma once
// How the poller reaches one module: its labels and the factory of the adapter
// link it sits on. Modules with the same link key share one link (one bus,
// several chips); the factory of the first of them makes it.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "adapter_control.h"
#include "printable_text.h"

namespace qlm {

// Makes a closed adapter control; what the backend has to explain (why no
// adapter opens, ...) goes to `messages`, which outlives the control.
using LinkFactory = std::function<std::unique_ptr<AdapterControl>(std::ostream& messages)>;

struct ModuleSource {
  std::string bus;       // the `bus` label
  int address = 1;       // 7-bit
  std::string link_key;  // modules with one key share one link
  LinkFactory make_link;
  // "sim:1", "/dev/i2c-3:5": how messages name the module, escaped as the
  // terminal shows it (the bus is the user's own text).
  std::string name() const { return printable_text(bus) + ":" + std::to_string(address); }
};

}  // namespace qlm
