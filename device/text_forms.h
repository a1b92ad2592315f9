#pragma once
// The text forms of the read cycle. Decimal point is always a full stop,
// whatever the user's locale, so screenshots, logs and tests compare.
#include <string_view>

#include "chip.h"

namespace qlm {

// Room for any text these produce ("32767", "93.450", "-0.00", ...).
struct ShortText {
  char chars[32];
  int length = 0;
  std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};

std::string_view bit_text(int bit);        // "0" or "1"
ShortText integer_text(long value);        // decimal digits
ShortText fixed_text(double value, int decimals);  // "0.000" (3) or "0.00" (2)
// To the nearest integer, a tie going to the even neighbour.
long round_half_even(double value);
// A raw count in the engineering unit of `c`, with its decimals.
ShortText conversion_text(const Conversion& c, int raw);

}  // namespace qlm
