#pragma once
// Two sets of register bytes compared field by field, by the chip table's
// names: what `diff` reports.
#include <vector>

#include "reading.h"

namespace qlm::tool {

struct FieldDifference {
  FieldRef field;
  int a = 0;
  int b = 0;
};

enum class DiffScope {
  kConfiguration,  // the chip's identity and the four control registers: what restore sets
  kAllFields,      // also the status fields the chip sets itself (faults, class, detection)
};

// In read-cycle order; empty when the compared fields are equal.
std::vector<FieldDifference> field_differences(const Reading& a, const Reading& b, DiffScope scope);

}  // namespace qlm::tool
