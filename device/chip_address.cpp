/*
 * Converts typed text with a single std::from_chars call and accepts it only if that call consumed
 * every character.
 */
#include "chip_address.h"

#include <charconv>

#include "chip.h"

namespace qlm {

std::optional<int> parse_chip_address(std::string_view text) {
  int base = 10;
  // A bare "0x" stays decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if (value < kFirstAddress || value > kLastAddress) return std::nullopt;
  return value;
}

}  // namespace qlm
