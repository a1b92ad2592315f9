#pragma once
// The samples of an exposition text, by series, for tests to look up:
// "qlm6610_up{bus=\"sim\",address=\"1\"}" -> 1. Comment lines are skipped.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::test {

struct Exposition {
  std::map<std::string, double> samples;  // series text -> value
  std::vector<std::string> series_order;  // as they appear

  std::optional<double> value(const std::string& series) const;
  // The series of one metric name.
  std::vector<std::string> series_of(std::string_view name) const;
};

Exposition parse_exposition(std::string_view text);

// The lines of `text` that belong to the family `name`: its HELP and TYPE
// lines and its samples, each with its '\n'.
std::string family_lines(std::string_view text, std::string_view name);

}  // namespace qlm::test
