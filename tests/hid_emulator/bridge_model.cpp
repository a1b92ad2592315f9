#include "bridge_model.h"

namespace qlm::emu {

std::vector<uint8_t> vendor_descriptor(std::span<const ReportDeclaration> reports) {
  std::vector<uint8_t> d = {
      0x06, 0x00, 0xFF,  // usage page: vendor defined 0xFF00
      0x09, 0x01,        // usage 1
      0xA1, 0x01,        // collection: application
      0x15, 0x00,        // logical minimum 0
      0x26, 0xFF, 0x00,  // logical maximum 255
      0x75, 0x08,        // report size: 8 bits
  };
  for (const ReportDeclaration& r : reports) {
    if (r.id != 0) d.insert(d.end(), {0x85, r.id});        // report id
    d.insert(d.end(), {0x95, r.size, 0x09, 0x01,            // report count, usage 1
                       static_cast<uint8_t>(r.kind), 0x02});  // data, variable, absolute
  }
  d.push_back(0xC0);  // end collection
  return d;
}

}  // namespace qlm::emu
