// Windows' paths are written with backslashes: a message shows them as the
// user gave them, with only the control characters escaped.
#include "printable_text.h"

namespace qlm {

std::string message_text(std::string_view text, std::string_view also_hexed) {
  return control_free_text(text, also_hexed);
}

}  // namespace qlm
