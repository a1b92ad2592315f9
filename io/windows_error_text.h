#pragma once
// Windows only: the system's own text of an error code (GetLastError()), on
// one line without its closing full stop, or "error N" when it has none.
#include <string>

namespace qlm {

std::string windows_error_text(unsigned long code);

}  // namespace qlm
