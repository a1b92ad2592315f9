/*
 * Linux wording for bridges that are missing or refuse to open; access_hint adds advice only for
 * permission errors.
 */
#include "bridge_access_words.h"

namespace qlm::hid::bridge_notices {

std::string why_none_found() {
  return "is it plugged in, and may this user open its hidraw node? On Linux a CP2112 has one "
         "only while the hid-cp2112 module is loaded";
}

std::string access_hint(const std::string& error) {
  // Without its first letter, the search matches both "Permission" and "permission".
  if (error.find("ermission") == std::string::npos) return "";
  return " (give the logged-in user read-write access to the bridge's hidraw node, for "
         "instance with a udev rule granting uaccess)";
}

}  // namespace qlm::hid::bridge_notices
