#pragma once
// What a backend has to tell the user beyond the statuses of its operations:
// why no adapter could be opened, a bus that stopped answering, a bridge that
// was pulled out or came back. The program decides where notices show.
#include <functional>
#include <string>

namespace qlm {

struct AdapterNotice {
  enum class Kind { kDiagnostic, kBusNotResponding, kBusResponding, kAdapterGone, kAdapterBack };
  Kind kind = Kind::kDiagnostic;
  std::string text;    // one line for the user, without the program's name
  std::string detail;  // what it is about (the bus, ...), e.g. for a tool tip
};

using AdapterNoticeSink = std::function<void(const AdapterNotice&)>;

}  // namespace qlm
