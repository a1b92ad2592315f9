/*
 * Parses an option's whole text as a decimal number and refuses leftovers and values outside two
 * inclusive bounds.
 */
#include "number_option.h"

#include <charconv>

namespace qlm::tool {

std::optional<long long> number_in_range(const std::string& text, long long low, long long high) {
  long long value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value);
  // from_chars stops after 12 in "12x", so end != last is what refuses it.
  if (text.empty() || ec != std::errc() || end != last || value < low || value > high)
    return std::nullopt;
  return value;
}

}  // namespace qlm::tool
