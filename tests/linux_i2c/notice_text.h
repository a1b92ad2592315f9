#pragma once
// A notice sink that keeps the backend's notices as text, one line each, so a
// test can look for what the user would read.
#include <ostream>

#include "adapter_notice.h"

namespace qlm::test {

inline AdapterNoticeSink notices_into(std::ostream& out) {
  return [&out](const AdapterNotice& notice) { out << notice.text << '\n'; };
}

}  // namespace qlm::test
