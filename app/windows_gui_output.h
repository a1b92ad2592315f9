#pragma once
// What a Windows program without a console of its own says to its user: to
// the console or file it was started with (its standard output or error, or
// the console of the program that started it), else in a message box.
#include <string_view>

namespace qlm {

enum class GuiStream { kOutput, kError };

// `title`: the message box's, when there is no console.
void tell_user(GuiStream stream, std::string_view utf8, std::string_view title);

}  // namespace qlm
