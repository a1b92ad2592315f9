#pragma once
// The tool's name and exit statuses, as scripts see them.

namespace qlm::tool {

inline constexpr const char* kProgram = "qlm6610";

inline constexpr int kExitOk = 0;
// A device or transfer failure; for `set` also a read-back other than asked,
// for `diff` a difference.
inline constexpr int kExitFailure = 1;
// A usage error or bad input (an option, a field name, a snapshot file); for
// `diff` also any trouble, as diff(1) has it.
inline constexpr int kExitUsage = 2;

}  // namespace qlm::tool
