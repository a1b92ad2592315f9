/*
 * Sums up a reading's failed transfers as one line, built from the failure count and the first
 * failed read.
 */
#include "read_failures.h"

namespace qlm::tool {

std::string describe_failed_reads(const Reading& reading) {
  const RegisterRead* first = reading.first_failure();
  if (!first) return "";
  const std::string count = std::to_string(reading.failed_count()) + " of " +
                            std::to_string(kReadsPerCycle) + " reads failed";
  const std::string where = "the first at register byte " + std::to_string(first->register_byte) +
                            ", status " + std::to_string(first->status);
  const std::string address = "I2C address " + std::to_string(reading.address());
  // When every read failed the line leads with the address that gave no answer; a partial failure
  // leads with the count.
  if (reading.failed_count() == kReadsPerCycle)
    return "no answer at " + address + " (" + count + "; " + where + ")";
  return count + " at " + address + "; " + where;
}

}  // namespace qlm::tool
