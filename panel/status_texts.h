#pragma once
// The status line's texts for conditions the panel finds out by itself:
// reads or writes the chip did not answer, a bus that does not respond.
#include <string>
#include <string_view>

#include "reading.h"
#include "register_writes.h"

namespace qlm {

inline constexpr std::string_view kBusNotRespondingText = "I2C bus not responding";

// "No answer at I2C address 3 (51 of 51 reads failed)", or with some reads
// answered "Reads failed at I2C address 3 (4 of 51 reads failed)".
std::string read_failure_text(const Reading& reading);
// The first failed read: "First failed read: register byte 40, status 5".
std::string read_failure_tip(const Reading& reading);

// "Write to register 0011 failed, status 9": the register as its frame names it.
std::string write_failure_text(int register_number, int16_t status);
std::string write_failure_tip(const RegisterWriteResult& write, int16_t bus_address);

// The register number as four binary digits, "0011".
std::string register_caption_digits(int register_number);

}  // namespace qlm
