#pragma once
// The chip's 7-bit I2C address as a user writes it: decimal as the panel's
// address list shows it, or 0x-prefixed hex as i2c-tools take it, within the
// addresses the module's jumpers can set (kFirstAddress..kLastAddress).
#include <optional>
#include <string_view>

namespace qlm {

// Nothing for anything else (a sign, blanks, a bare "0x", out of range).
std::optional<int> parse_chip_address(std::string_view text);

}  // namespace qlm
