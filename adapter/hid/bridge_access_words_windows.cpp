/*
 * Windows wording for the same two questions, pointing at Device Manager and at other programs.
 */
#include "bridge_access_words.h"

namespace qlm::hid::bridge_notices {

std::string why_none_found() {
  return "is it plugged in, and does Device Manager list it under Human Interface Devices?";
}

std::string access_hint(const std::string& error) {
  // Case-sensitive: "Access is denied" gets the hint, other errors get none.
  if (error.find("denied") == std::string::npos) return "";
  return " (another program may have the bridge open: close it and try again)";
}

}  // namespace qlm::hid::bridge_notices
