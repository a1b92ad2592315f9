/*
 * Walks the chip table's fields once, reads each one in scope from both readings and keeps those
 * whose values differ, so the result follows the table's order.
 */
#include "field_diff.h"

#include <algorithm>

namespace qlm::tool {

namespace {

bool in_scope(const FieldRef& ref, DiffScope scope) {
  if (scope == DiffScope::kAllFields) return true;
  const FieldId id = ref.field->id;
  // The identity fields count as configuration whichever register holds them, so they are accepted
  // before the control register test.
  if (id == FieldId::chip_id || id == FieldId::chip_revision) return true;
  return std::find(kControlRegisters.begin(), kControlRegisters.end(),
                   ref.field->register_number) != kControlRegisters.end();
}

}  // namespace

std::vector<FieldDifference> field_differences(const Reading& a, const Reading& b, DiffScope scope) {
  std::vector<FieldDifference> differences;
  for (const FieldRef& ref : all_field_refs()) {
    if (!in_scope(ref, scope)) continue;
    const int va = field_value(a, ref), vb = field_value(b, ref);
    if (va != vb) differences.push_back({ref, va, vb});
  }
  return differences;
}

}  // namespace qlm::tool
