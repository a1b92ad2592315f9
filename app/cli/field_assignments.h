#pragma once
// The FIELD=VALUE arguments of `set`, checked against the chip table before
// anything is sent: the field must exist and be writable, the value in range.
#include <span>
#include <string>
#include <vector>

#include "chip.h"

namespace qlm::tool {

struct FieldAssignment {
  FieldRef field;
  int value = 0;
};

struct AssignmentParse {
  std::vector<FieldAssignment> assignments;  // in the order given
  std::string error;                         // the first problem, for a usage error
};

AssignmentParse parse_assignments(std::span<const std::string> arguments);

// The writable fields with their registers and allowed values, for `set --help`.
std::string settable_fields_help();

}  // namespace qlm::tool
