/*
 * Words failed reads and writes as a short text plus a tip with the first failed register or the
 * values sent, using only the data passed in.
 */
#include "status_texts.h"

namespace qlm {

std::string read_failure_text(const Reading& reading) {
  const int failed = reading.failed_count();
  const std::string counts = " (" + std::to_string(failed) + " of " +
                             std::to_string(kReadsPerCycle) + " reads failed)";
  const std::string where = "I2C address " + std::to_string(reading.address());
  // With 51 reads per cycle, 51 failures give "No answer at" and 3 give "Reads failed at".
  return (failed == kReadsPerCycle ? "No answer at " : "Reads failed at ") + where + counts;
}

std::string read_failure_tip(const Reading& reading) {
  const RegisterRead* first = reading.first_failure();
  if (!first) return {};
  return "First failed read: register byte " + std::to_string(first->register_byte) +
         ", status " + std::to_string(first->status);
}

std::string register_caption_digits(int register_number) {
  std::string digits;
  // Highest bit first, four digits: 2 gives 0010 and 15 gives 1111; higher bits are dropped.
  for (int bit = 3; bit >= 0; --bit) digits += ((register_number >> bit) & 1) ? '1' : '0';
  return digits;
}

std::string write_failure_text(int register_number, int16_t status) {
  return "Write to register " + register_caption_digits(register_number) + " failed, status " +
         std::to_string(status);
}

std::string write_failure_tip(const RegisterWriteResult& write, int16_t bus_address) {
  // Half the address value is shown: 64 becomes 32.
  std::string tip = "Register byte " + std::to_string(write.register_byte) + ", value " +
                    std::to_string(write.value) + ", I2C address " + std::to_string(bus_address / 2);
  const int number = register_number_of(write.register_byte);
  // Ports count from 1 in the text, and for global registers none is named.
  if (is_per_port_register(number))
    tip += ", port " + std::to_string(port_index_of(write.register_byte) + 1);
  return tip;
}

}  // namespace qlm
