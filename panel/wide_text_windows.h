#pragma once
// The panel's texts are UTF-8; the Windows API's wide functions take UTF-16.
#include <string>
#include <string_view>

namespace qlm {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace qlm
