/*
 * Turns the arguments of `set` into field and value pairs, and writes the help text that lists
 * what may be set. Parsing goes argument by argument and stops at the first problem, so a caller
 * gets either the full list or an error with an empty list. Refusals and help both take their
 * ranges from allowed_values(), which keeps the two in agreement.
 */
#include "field_assignments.h"

#include <algorithm>

namespace qlm::tool {

namespace {

std::string allowed_values(const FieldInfo& field) {
  // Function codes may also be given by name, so the names are listed after the range. Trailing
  // blanks are trimmed from each text first, or they would show before the commas.
  if (field.id == FieldId::function) {
    std::string names;
    for (std::string_view text : function_texts()) {
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      names += (names.empty() ? "" : ", ") + std::string(text);
    }
    return "0 to " + std::to_string(field.max_value()) + ", or a function by name: " + names;
  }
  if (field.width == 1) return "0 or 1";
  return "0 to " + std::to_string(field.max_value());
}

// Highest bit first: shift 4 and width 3 give "bits 6..4".
std::string bits_text(const FieldInfo& field) {
  if (field.width == 1) return "bit " + std::to_string(field.shift);
  return "bits " + std::to_string(field.shift + field.width - 1) + ".." + std::to_string(field.shift);
}

}  // namespace

AssignmentParse parse_assignments(std::span<const std::string> arguments) {
  AssignmentParse result;
  // Drops the assignments accepted so far, so that an error never comes with a partial list.
  auto refuse = [&result](std::string error) {
    result.assignments.clear();
    result.error = std::move(error);
    return result;
  };
  if (arguments.empty()) return refuse("set needs at least one FIELD=VALUE");
  for (const std::string& argument : arguments) {
    // The first '=' splits the argument; a later one stays in the value, so "a=b=c" has the name
    // "a" and the text "b=c".
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos)
      return refuse("'" + argument + "' is not FIELD=VALUE");
    const std::string name = argument.substr(0, equals);
    const std::string text = argument.substr(equals + 1);
    const std::optional<FieldRef> field = find_field(name);
    if (!field) return refuse("unknown field '" + name + "' ('qlm6610 set --help' lists them)");
    if (!field->field->writable)
      return refuse(name + " is read-only (register " + std::to_string(field->field->register_number) +
                    ")");
    const std::optional<int> value = parse_field_value(*field->field, text);
    if (!value) return refuse(argument + ": " + name + " takes " + allowed_values(*field->field));
    // The same field on another port is no duplicate: both the table entry and the port must
    // match.
    const bool twice = std::any_of(result.assignments.begin(), result.assignments.end(),
                                   [&](const FieldAssignment& a) {
                                     return a.field.field == field->field && a.field.port == field->port;
                                   });
    if (twice) return refuse(name + " is given twice");
    result.assignments.push_back({*field, *value});
  }
  return result;
}

std::string settable_fields_help() {
  struct Line {
    std::string name, where, values;
  };
  std::vector<Line> lines;
  for (const FieldRef& ref : all_field_refs()) {
    // Port indexes start at 0, so this keeps one entry for a per-port field, the one named
    // "port1.", whose six-character prefix then becomes "portN.".
    if (!ref.field->writable || ref.port != 0) continue;
    std::string name = ref.name();
    if (name.starts_with("port1.")) name = "portN." + name.substr(6);
    std::string values = allowed_values(*ref.field);
    if (ref.field->self_clearing) values += "; clears itself once the chip has acted on it";
    lines.push_back({name, "register " + std::to_string(ref.field->register_number) + ", " +
                               bits_text(*ref.field),
                     values});
  }
  std::size_t name_width = 0, where_width = 0;
  for (const Line& l : lines) {
    name_width = std::max(name_width, l.name.size());
    where_width = std::max(where_width, l.where.size());
  }
  // Long value lists go on after a comma on lines of their own, under the column.
  constexpr std::size_t kWidth = 100;
  // Where the values start: indent, name, gap, register text, gap. Widths of 20 and 22 give 2 + 20
  // + 2 + 22 + 2 = 48.
  const std::size_t column = 2 + name_width + 2 + where_width + 2;
  std::string help = "Fields (portN is port1 to port4):\n";
  for (const Line& l : lines) {
    std::string line = "  " + l.name + std::string(name_width - l.name.size() + 2, ' ') + l.where +
                       std::string(where_width - l.where.size() + 2, ' ');
    std::string_view rest = l.values;
    while (line.size() + rest.size() > kWidth) {
      const std::size_t cut = rest.rfind(", ", kWidth - line.size());
      // With no comma to break at, the rest goes out overlong; a cut at 0 would print a lone
      // comma.
      if (cut == std::string_view::npos || cut == 0) break;
      help += line + std::string(rest.substr(0, cut + 1)) + "\n";
      // The comma stayed on the line just written; cut + 2 also drops the blank after it, so the
      // next line starts flush with the column.
      rest.remove_prefix(cut + 2);
      line = std::string(column, ' ');
    }
    help += line + std::string(rest) + "\n";
  }
  return help;
}

}  // namespace qlm::tool
