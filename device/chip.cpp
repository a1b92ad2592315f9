/*
 * Turns the register tables of chip.h into text and back: codes to their display texts, typed
 * values to codes, and scripting names to field references. A field's own report.texts picks its
 * code table in code_table, which both field_text and parse_field_value use, so showing and
 * parsing agree. Names are resolved against one list of references, built on first use and
 * unchanged afterwards. The static_asserts stop the build when these texts and the field layout
 * drift apart.
 */
#include "chip.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace qlm {

namespace {

constexpr std::array<std::string_view, 16> kFunctionTexts{
    "Disable",     "Discovery 1", "Discovery 2", "Voltage ",   "Legacy ",    "Classification",
    "Ramp Up",     "Sample",      "Ramp Down",   "AC Low",     "AC High",    "Current",
    "Temperature", "Spare (13)",  "Spare (14)",  "Spare (15)"};

constexpr std::array<std::string_view, 8> kClassTexts{
    "Class 0", "Class 1", "Class 2", "Class 3", "Class 4", "Unused(5)", "Unused(6)", "Unused(7)"};

constexpr std::array<std::string_view, 8> kFaultTexts{
    "None", "UV/OV", "Thermal", "Overload", "DC Disconnect", "Unused(5)", "Unused(6)", "Unused(7)"};

constexpr std::array<std::string_view, 8> kDetectStatusTexts{
    "Disable", "Searching", "Power On", "Fault", "Test", "Other Fault", "Unused(6)", "Unused(7)"};

constexpr std::array<std::string_view, kModeCount> kModeNames{"Auto", "Semi-Auto",
                                                              "Power Management"};

static_assert(kDetectStatusTexts[0] == kDetectDisable && kDetectStatusTexts[1] == kDetectSearching);
// Each mask is the union of the register's writable fields: for register 3, shifts 4, 3, 2 and 1
// give 0x10 + 0x08 + 0x04 + 0x02 = 0x1E.
static_assert(writable_mask(kRegGlobalControl) == 0x3F && writable_mask(kRegFunction) == 0x3F &&
              writable_mask(kRegPortControl) == 0x1E && writable_mask(kRegTest) == 0x7E);
static_assert(is_read_only_register(kRegFaults) && is_read_only_register(kRegPortStatus));
static_assert(field_info(FieldId::port_fault, 3).shift == 7 && field_info(FieldId::port_fault, 3).port == 3,
              "the four port-fault bits stand together, port by port");

// Removes blanks only, not tabs, and returns a view into the caller's text; all blanks gives an
// empty view.
std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The 13 fields of registers 2 to 5 appear once per port and the 18 others once, so the list holds
// 70 references.
std::vector<FieldRef> make_refs() {
  std::vector<FieldRef> refs;
  for (const FieldInfo& f : all_fields()) {
    if (is_per_port_register(f.register_number)) {
      for (int p = 0; p < kPortCount; ++p) refs.push_back({&f, p});
    } else {
      // Port -1 becomes 0, so that a reference's port can be used as an index; port_fault keeps
      // its own.
      refs.push_back({&f, f.port < 0 ? 0 : f.port});
    }
  }
  return refs;
}

const std::vector<FieldRef>& refs() {
  static const std::vector<FieldRef> r = make_refs();
  return r;
}

}  // namespace

std::span<const std::string_view> function_texts() { return kFunctionTexts; }
// at() throws std::out_of_range for a code outside 0 to 7, negative ones included.
std::string_view class_text(int code) { return kClassTexts.at(code); }
std::string_view fault_text(int code) { return kFaultTexts.at(code); }
std::string_view detect_status_text(int code) { return kDetectStatusTexts.at(code); }
std::span<const std::string_view> mode_names() { return kModeNames; }

namespace {
std::span<const std::string_view> code_table(CodeTable table) {
  switch (table) {
    case CodeTable::kFunction: return kFunctionTexts;
    case CodeTable::kClass: return kClassTexts;
    case CodeTable::kFault: return kFaultTexts;
    case CodeTable::kDetectStatus: return kDetectStatusTexts;
    case CodeTable::kNone: break;
  }
  return {};
}
static_assert(kFunctionTexts.size() == 1u << 4 && kClassTexts.size() == 1u << 3,
              "a code table holds every value of its field");
}  // namespace

std::optional<std::string_view> field_text(const FieldInfo& field, int value) {
  const std::span<const std::string_view> table = code_table(field.report.texts);
  if (table.empty()) return std::nullopt;
  // The remainder keeps the index inside the table: class 9 would read entry 1.
  return table[static_cast<std::size_t>(value) % table.size()];
}

std::string value_text(const FieldInfo& field, int value) {
  if (const std::optional<std::string_view> text = field_text(field, value)) return std::string(*text);
  return std::to_string(value);
}

// Function at port index 2 gives 2 * 8 + 2 = 18, while port_fault gives 0 for every port, as its
// port selects a bit and not an address.
int FieldRef::register_byte() const {
  return qlm::register_byte(field->register_number,
                            is_per_port_register(field->register_number) ? port : 0);
}

std::string FieldRef::name() const {
  std::string scope;
  if (is_per_port_register(field->register_number) || field->port >= 0)
    scope = "port" + std::to_string(port + 1);
  else if (field->register_number == kRegFaults)
    scope = "chip";
  else
    scope = "global";
  return scope + "." + std::string(field->name);
}

std::span<const FieldRef> all_field_refs() { return refs(); }

std::optional<FieldRef> find_field(std::string_view name) {
  for (const FieldRef& r : refs())
    if (r.name() == name) return r;
  return std::nullopt;
}

std::optional<int> parse_field_value(const FieldInfo& field, std::string_view text) {
  // Decimal, or hex as i2c-tools and --address take it ("0x0b").
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // from_chars does not accept a "0x" prefix, so it is skipped here.
  const char* first = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  int value = 0;
  const auto [ptr, ec] = std::from_chars(first, end, value, hex ? 16 : 10);
  // The number must use up the whole text; otherwise the text is tried as a table entry.
  if (first != end && ec == std::errc() && ptr == end) {
    // A number out of range ends the search: "16" for function, whose maximum is 15, returns
    // nothing.
    if (value < 0 || value > field.max_value()) return std::nullopt;
    return value;
  }
  const std::span<const std::string_view> table = code_table(field.report.texts);
  const std::string_view wanted = strip_blanks(text);
  // Blanks are stripped on both sides, so "Voltage" matches "Voltage " and gives 3; case must
  // match.
  for (std::size_t code = 0; code < table.size(); ++code)
    if (strip_blanks(table[code]) == wanted && !wanted.empty()) return static_cast<int>(code);
  return std::nullopt;
}

}  // namespace qlm
