/*
 * Gives the backends' option help in terms of /dev nodes and XDG folders, as views of string
 * literals that stay valid throughout the run.
 */
#include "system_words.h"

namespace qlm::system_words {

std::string_view simulate_help() {
  return "use the built-in simulated module instead of a USB-to-I2C adapter:\n"
         "one per login, shared by every program that opens it, kept in\n"
         "$XDG_RUNTIME_DIR/qlm6610 (without it in $TMPDIR or /tmp, qlm6610-UID)";
}

std::string_view hid_help() {
  return "drive CP2112 and MCP2221 bridges through their HID reports (hidapi)";
}

// One text covers both meanings, since --bus becomes the I2C bus or, with --hid, the bridge.
std::string_view bus_help() {
  return "use this I2C bus (/dev/i2c-3, 3, or an adapter name), USB or not;\n"
         "with --hid, the bridge of this serial number or device path";
}

std::string_view list_all_help() { return "every I2C bus, USB or not (the i2c-dev backend)"; }

}  // namespace qlm::system_words
