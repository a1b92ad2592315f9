#pragma once
// How the tool shows a field's value and a control register in its lines.
#include <string>

#include "chip.h"
#include "reading_json.h"

namespace qlm::tool {

// "11 (Current)" for a code with a text, else the number: "1".
std::string field_value_text(const FieldInfo& field, int value);

// The same apart: {"number": 11, "text": "Current"}, text null for a number.
Json field_value_json(const FieldInfo& field, int value);

// "register 2, port 3 (byte 18)", "register 1 (byte 8)".
std::string register_label(int register_byte);

// "0x0b"
std::string hex_byte(int value);

}  // namespace qlm::tool
