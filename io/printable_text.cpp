#include "printable_text.h"

#include <cstdio>

namespace qlm {

std::string printable_text(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const unsigned char c : text) {
    if (c == '\\') {
      result += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      result += escaped;
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

}  // namespace qlm
