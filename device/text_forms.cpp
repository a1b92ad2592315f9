/*
 * Writes numbers into a caller-owned 32-character buffer with std::to_chars, which ignores the
 * locale; conversion_text scales a raw count and picks the integer or fixed form.
 */
#include "text_forms.h"

#include <charconv>
#include <cmath>

namespace qlm {

std::string_view bit_text(int bit) { return bit ? "1" : "0"; }

ShortText integer_text(long value) {
  ShortText t;
  auto [end, ec] = std::to_chars(t.chars, t.chars + sizeof t.chars, value);
  (void)ec;  // a long always fits 32 characters
  t.length = static_cast<int>(end - t.chars);
  return t;
}

ShortText fixed_text(double value, int decimals) {
  ShortText t;
  auto [end, ec] =
      std::to_chars(t.chars, t.chars + sizeof t.chars, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    t.length = 0;  // only for values far beyond the 15-bit readings
    return t;
  }
  t.length = static_cast<int>(end - t.chars);
  return t;
}

long round_half_even(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  long result = static_cast<long>(floor);
  // 2.5 has the even floor 2 and stays 2, while 3.5 becomes 4. For -2.5 the floor is -3 and the
  // remainder -1, so comparing with 0 rather than 1 still moves it up to -2.
  if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0))) ++result;
  return result;
}

ShortText conversion_text(const Conversion& c, int raw) {
  const double value = raw / c.divisor;
  if (c.decimals == 0) return integer_text(round_half_even(value));
  return fixed_text(value, c.decimals);
}

}  // namespace qlm
