#pragma once
// What a backend tells the user outside the statuses of its operations: why
// no adapter could be opened, that the bus stopped (or started again)
// responding, that the adapter was unplugged or is back.
#include <functional>
#include <string>

namespace qlm {

struct AdapterNotice {
  enum class Kind { kDiagnostic, kBusNotResponding, kBusResponding, kAdapterGone, kAdapterBack };
  Kind kind;
  std::string text;    // one line for the user
  std::string detail;  // e.g. the bus, for a tool tip
};

using AdapterNoticeSink = std::function<void(const AdapterNotice&)>;

}  // namespace qlm
