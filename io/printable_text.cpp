/*
 * Escapes text byte by byte, keeping no state between calls. One loop also escapes backslashes and
 * the other leaves them alone; the quoting functions build on the first.
 */
#include "printable_text.h"

#include <cstdio>

namespace qlm {

namespace {

// The unsigned parameter keeps bytes from 0x80 up, as in UTF-8, from counting as below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

void append_hexed(std::string& result, unsigned char c) {
  // Backslash, x, two digits and the final null: byte 0x1B gives \x1B.
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
  result += escaped;
}

}  // namespace

std::string printable_text(std::string_view text) { return printable_text(text, {}); }

std::string printable_text(std::string_view text, std::string_view also_escaped,
                           std::string_view also_hexed) {
  std::string result;
  result.reserve(text.size());
  for (const unsigned char c : text) {
    // Tested first, so a character in both sets gets a backslash, not \xNN.
    if (c == '\\' || also_escaped.find(static_cast<char>(c)) != std::string_view::npos) {
      result += '\\';
      result += static_cast<char>(c);
    } else if (is_control(c) || also_hexed.find(static_cast<char>(c)) != std::string_view::npos) {
      append_hexed(result, c);
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

std::string control_free_text(std::string_view text, std::string_view also_hexed) {
  std::string result;
  result.reserve(text.size());
  for (const unsigned char c : text) {
    if (is_control(c) || also_hexed.find(static_cast<char>(c)) != std::string_view::npos)
      append_hexed(result, c);
    else
      result += static_cast<char>(c);
  }
  return result;
}

std::string quoted_text(std::string_view text) { return '"' + escaped_text(text) + '"'; }

std::string escaped_text(std::string_view text) { return printable_text(text, "\""); }

}  // namespace qlm
