#pragma once
// Changing control registers the careful way, for `set` and `restore`: each
// register is read first, written once, and read back after all writes, so
// that what is reported is what the chip holds in the end.
#include <cstdint>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace qlm::tool {

struct RegisterUpdate {
  int16_t register_byte = 0;
  int before = 0;   // as read
  int wanted = 0;   // the byte written
  int after = -1;   // as read back; -1 until then
};

// The bits a write keeps from what the register holds: the writable ones,
// less those that clear themselves (written back, a software reset would
// reset the chip again).
int kept_bits(int register_number, int value);

// Reads `before` of each update. On a failed read returns false with `error`
// set; nothing has been written then.
bool read_before(AdapterControl& link, int16_t bus_address, std::vector<RegisterUpdate>& updates,
                 std::string& error);

// Writes each update's `wanted` in order. Stops at the first failed write
// with `error` set.
bool write_all(AdapterControl& link, int16_t bus_address, const std::vector<RegisterUpdate>& updates,
               std::string& error);

// Reads each update back into `after`. Stops at the first failed read.
bool read_back(AdapterControl& link, int16_t bus_address, std::vector<RegisterUpdate>& updates,
               std::string& error);

// write_all, then read_back.
// Stops at the first failed transfer with `error` set (the updates before it
// were sent).
bool write_and_read_back(AdapterControl& link, int16_t bus_address,
                         std::vector<RegisterUpdate>& updates, std::string& error);

}  // namespace qlm::tool
