/*
 * Gives the same help texts in Windows terms, as views of string literals that need no owner.
 */
#include "system_words.h"

namespace qlm::system_words {

std::string_view simulate_help() {
  return "use the built-in simulated module instead of a USB-to-I2C adapter:\n"
         "one per login, shared by every program that opens it, kept in\n"
         "%XDG_RUNTIME_DIR%\\qlm6610 (without it, qlm6610 in your temporary folder)";
}

std::string_view hid_help() {
  return "drive CP2112 and MCP2221 bridges through their HID reports, with\n"
         "Windows' own HID driver (the default)";
}

std::string_view bus_help() {
  return "use the USB-to-I2C bridge of this serial number or device path,\n"
         "as 'qlm6610 list' shows it";
}

// The HID backend's list ignores its every_bus argument, so --all makes no difference where that
// backend is the default.
std::string_view list_all_help() { return "every adapter (on Windows the same as without --all)"; }

}  // namespace qlm::system_words
