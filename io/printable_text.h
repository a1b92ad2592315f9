#pragma once
// Text from outside the program (a command-line value, a device name) made safe
// to print on a terminal: control characters become \xNN and a backslash
// becomes \\, the same escapes the call trace uses, so that an escape sequence
// in a path cannot clear the screen or fake a line of its own.
#include <string>
#include <string_view>

namespace qlm {

std::string printable_text(std::string_view text);
// The same, with a backslash also before each character of `also_escaped`
// (the trace escapes its quotes), and each character of `also_hexed` as \xNN
// too (a list separated by commas escapes the commas in its names).
std::string printable_text(std::string_view text, std::string_view also_escaped,
                           std::string_view also_hexed = {});

// Control characters as \xNN and nothing else changed: for a text that is
// printable already but for what a program of ours adds around it (a
// backend's notice, whose names from outside it escaped itself), so that its
// backslashes are not doubled a second time.
// Each character of `also_hexed` becomes \xNN too.
std::string control_free_text(std::string_view text, std::string_view also_hexed = {});

// A name from outside within a message of ours, as the system's users write
// it: on Linux printable_text's; on Windows, where the backslash separates a
// path's folders, control characters (and `also_hexed`) as \xNN with the
// backslashes as given (message_text_*.cpp).
std::string message_text(std::string_view text, std::string_view also_hexed = {});

// In double quotes, the quotes inside escaped too: a name from outside within
// a line of ours ("no I2C bus matches \"x\""), or a text in the call trace.
std::string quoted_text(std::string_view text);
// The same escapes without the quotes around: for a name shown inside other text.
std::string escaped_text(std::string_view text);

}  // namespace qlm
