#include "global_options.h"

#include <charconv>

namespace qlm::tool {

std::string check_global_options(GlobalOptions& options) {
  if (options.simulate && !options.bus.empty())
    return "--bus names a real bus and cannot be used with --simulate";
  if (options.simulate && options.hid)
    return "--hid chooses real bridges and cannot be used with --simulate";
  if (options.address_text.empty()) return "";
  const std::string& text = options.address_text;
  // Decimal as the panel's address list shows it, or hex as i2c-tools take it.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  int value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (first == last || ec != std::errc() || end != last || value < kFirstAddress ||
      value > kLastAddress)
    return "--address takes a 7-bit address from " + std::to_string(kFirstAddress) + " to " +
           std::to_string(kLastAddress) + ", not '" + text + "'";
  options.address = value;
  return "";
}

}  // namespace qlm::tool
