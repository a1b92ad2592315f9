#pragma once
// A whole number from an option's text, in a range.
#include <optional>
#include <string>

namespace qlm::tool {

std::optional<long long> number_in_range(const std::string& text, long long low, long long high);

}  // namespace qlm::tool
