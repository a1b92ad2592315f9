/*
 * Takes an exposition text apart line by line, so tests can look up a sample's value or compare
 * one family's lines. Parsing and family_lines share the same line splitter, and metric_name
 * decides which metric a line belongs to.
 */
#include "exposition.h"

#include <cstdlib>

namespace qlm::test {

namespace {

std::string_view metric_name(std::string_view series) {
  return series.substr(0, series.find_first_of("{ "));
}

// A last line without a newline is still passed on, and a closing newline adds no empty line after
// it.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::optional<double> Exposition::value(const std::string& series) const {
  const auto it = samples.find(series);
  if (it == samples.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Exposition::series_of(std::string_view name) const {
  std::vector<std::string> out;
  for (const std::string& s : series_order)
    if (metric_name(s) == name) out.push_back(s);
  return out;
}

Exposition parse_exposition(std::string_view text) {
  Exposition e;
  for_each_line(text, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    // The last space is the separator, because label values may contain spaces themselves.
    const std::size_t space = line.rfind(' ');
    const std::string series(line.substr(0, space));
    const std::string value(line.substr(space + 1));
    e.samples[series] = std::strtod(value.c_str(), nullptr);
    // A series that appears twice is listed twice here, while the map keeps its last value.
    e.series_order.push_back(series);
  });
  return e;
}

std::string family_lines(std::string_view text, std::string_view name) {
  std::string out;
  for_each_line(text, [&](std::string_view line) {
    std::string_view subject = line;
    // Both prefixes are 7 characters long, so what is left starts with the metric name.
    if (subject.starts_with("# HELP ") || subject.starts_with("# TYPE ")) subject.remove_prefix(7);
    if (metric_name(subject) == name) {
      out += line;
      out += '\n';
    }
  });
  return out;
}

}  // namespace qlm::test
