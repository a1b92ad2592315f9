#pragma once
// A reading as the tool's JSON object (keys in docs/tool.md):
// {"type": "reading", "time", "address", "chip": {"id", "revision"},
//  "global": {register 1 and 15 bits by name},
//  "ports": [{"port", the fields of registers 2 to 5 and register 0's fault
//             bit by name (codes as their texts, and as numbers under
//             NAME_code), "resistance", "voltage", "current", "temperature":
//             {"raw", "active", converted values keyed by quantity and unit}}],
//  "registers": [{"byte", "value"}, ...in read order]}
// Values are the chip's own: no display rule zeroes or hides any of them. A
// value whose register read failed is null, and so is the byte's value.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "reading.h"

namespace qlm::tool {

using Json = nlohmann::ordered_json;

Json reading_json(const Reading& reading);

// A document on one line, '\n'-terminated: a JSON Lines record.
std::string json_line(const Json& document);

}  // namespace qlm::tool
