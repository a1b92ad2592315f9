/*
 * Looks up the system's message, copies it into a string and frees the buffer that FormatMessageA
 * allocated.
 */
#include "windows_error_text.h"

#include <windows.h>

namespace qlm {

std::string windows_error_text(unsigned long code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  // Trims from the back, so "Access is denied.\r\n" loses '\n', '\r' and '.' in turn.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace qlm
