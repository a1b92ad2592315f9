/*
 * Message names get their backslashes doubled and control characters hexed.
 */
#include "printable_text.h"

namespace qlm {

std::string message_text(std::string_view text, std::string_view also_hexed) {
  return printable_text(text, {}, also_hexed);
}

}  // namespace qlm
