/*
 * Builds the display forms of field values and register bytes; both field forms ask field_text for
 * a name, and a value without one stays a bare number or a null text.
 */
#include "field_text.h"

#include <cstdio>

#include "chip.h"

namespace qlm::tool {

std::string field_value_text(const FieldInfo& field, int value) {
  std::string text = std::to_string(value);
  if (const std::optional<std::string_view> name = field_text(field, value))
    text += " (" + std::string(*name) + ")";
  return text;
}

Json field_value_json(const FieldInfo& field, int value) {
  const std::optional<std::string_view> name = field_text(field, value);
  return {{"number", value}, {"text", name ? Json(std::string(*name)) : Json(nullptr)}};
}

std::string register_label(int register_byte) {
  const int number = register_number_of(register_byte);
  std::string label = "register " + std::to_string(number);
  // The port index counts from 0 and the label from 1, so index 2 prints as port 3.
  if (is_per_port_register(number)) label += ", port " + std::to_string(port_index_of(register_byte) + 1);
  return label + " (byte " + std::to_string(register_byte) + ")";
}

std::string hex_byte(int value) {
  char text[8];
  // The mask keeps two digits even for a negative int: -1 gives 0xff.
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFF);
  return text;
}

}  // namespace qlm::tool
