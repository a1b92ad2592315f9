#pragma once
// A reading's failed transfers in one line for standard error.
#include <string>

#include "reading.h"

namespace qlm::tool {

// "no answer at I2C address 3 (51 of 51 reads failed; the first at register
// byte 0, status 1)", or "4 of 51 reads failed at I2C address 1; the first at
// register byte 40, status 5". Empty when every read succeeded.
std::string describe_failed_reads(const Reading& reading);

}  // namespace qlm::tool
