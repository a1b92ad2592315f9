#pragma once
// The help texts of the backend options that name things of the system the
// programs run on (folders, device names, the HID layer), in its own words:
// one file per system beside this one.
#include <string_view>

namespace qlm::system_words {

std::string_view simulate_help();
std::string_view hid_help();
std::string_view bus_help();
// `qlm6610 list --all`.
std::string_view list_all_help();

}  // namespace qlm::system_words
