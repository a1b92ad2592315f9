#include "json_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace qlm::tool {

namespace {

// nlohmann::json's own escaping of ASCII text (ensure_ascii off): the two
// characters that must be escaped, the short forms, and \u00XX in lower-case
// hexadecimal for the other control characters.
bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

void append_ascii_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Names and texts seldom hold anything to escape: whole runs at a time.
  while (!text.empty()) {
    std::size_t plain = 0;
    while (plain < text.size() && !needs_escape(text[plain])) ++plain;
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    if (text.empty()) return;
    const char c = text.front();
    text.remove_prefix(1);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    }
  }
}

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void append_string(std::string& out, std::string_view text) {
  if (!is_ascii(text)) {
    // UTF-8, and bytes that are none (replaced): nlohmann::json's rules, by nlohmann::json.
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  append_ascii_escaped(out, text);
  out += '"';
}

}  // namespace

void JsonText::start_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_members_.empty()) {
    if (has_members_.back()) text_ += ',';
    has_members_.back() = true;
  }
}

JsonText& JsonText::begin_object() {
  start_value();
  text_ += '{';
  has_members_.push_back(false);
  return *this;
}

JsonText& JsonText::end_object() {
  text_ += '}';
  has_members_.pop_back();
  return *this;
}

JsonText& JsonText::begin_array() {
  start_value();
  text_ += '[';
  has_members_.push_back(false);
  return *this;
}

JsonText& JsonText::end_array() {
  text_ += ']';
  has_members_.pop_back();
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  start_value();
  append_string(text_, name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

JsonText& JsonText::value(int64_t number) {
  start_value();
  std::array<char, 24> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  text_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  return *this;
}

JsonText& JsonText::value(double number) {
  start_value();
  if (!std::isfinite(number)) {
    text_ += "null";
    return *this;
  }
  // nlohmann::json's own conversion (shortest digits that read back, "0.0"
  // for a whole number), so that a value prints as the Json tree prints it.
  std::array<char, 64> digits{};
  char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
  text_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  return *this;
}

JsonText& JsonText::value(std::string_view text) {
  start_value();
  append_string(text_, text);
  return *this;
}

JsonText& JsonText::null() {
  start_value();
  text_ += "null";
  return *this;
}

std::string JsonText::line() {
  std::string out = std::move(text_);
  out += '\n';
  text_.clear();
  has_members_.clear();
  after_key_ = false;
  return out;
}

}  // namespace qlm::tool
