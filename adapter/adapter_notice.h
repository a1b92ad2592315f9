#pragma once
// What a backend tells the user outside the nine operations' results: why no
// adapter could be opened, a bus that stopped or started answering again, a
// bridge that went away or came back.
#include <functional>
#include <string>

namespace qlm {

struct AdapterNotice {
  enum class Kind { kDiagnostic, kBusNotResponding, kBusResponding, kAdapterGone, kAdapterBack };
  Kind kind = Kind::kDiagnostic;
  std::string text;    // one line for the user
  std::string detail;  // more, e.g. the bus, for a tool tip
};

using AdapterNoticeSink = std::function<void(const AdapterNotice&)>;

}  // namespace qlm
