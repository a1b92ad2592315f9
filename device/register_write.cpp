/*
 * Sends one byte write through the adapter and returns its status unexamined.
 */
#include "register_write.h"

namespace qlm {

int16_t write_register_byte(AdapterControl& link, int16_t bus_address, int16_t register_byte,
                            int16_t& data) {
  return link.MiscCommand(kMiscByteWrite, bus_address, register_byte, data);
}

}  // namespace qlm
