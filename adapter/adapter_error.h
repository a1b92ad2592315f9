#pragma once
#include <stdexcept>
#include <string>

namespace qlm {

// Raised by an adapter control (or the host) when a call fails outright rather
// than returning a status: the adapter vanished, a buffer was too short, ...
class AdapterError : public std::runtime_error {
 public:
  explicit AdapterError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qlm
