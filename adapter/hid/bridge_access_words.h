#pragma once
// What the bridge notices say about reaching a bridge, in the words of the
// system the program runs on: one file per system beside this one.
#include <string>

namespace qlm::hid::bridge_notices {

// Why no bridge may have been found, in brackets after "no ... bridge found".
std::string why_none_found();
// What to do about an open that `error` refused, with a leading blank; "" if nothing to say.
std::string access_hint(const std::string& error);

}  // namespace qlm::hid::bridge_notices
