// libi2c linked in (libi2c.a), for a static program, which cannot load a
// shared library: the VM guest's test programs. Its object takes the place
// of libi2c_loaded.cpp's system_libi2c in such a program.
extern "C" {
#include <i2c/smbus.h>
}

#include "libi2c_library.h"

namespace qlm {

const Libi2cLibrary* system_libi2c(std::string&) {
  static const Libi2cLibrary linked{i2c_smbus_read_byte_data,  i2c_smbus_write_byte_data,
                                    i2c_smbus_read_word_data,  i2c_smbus_write_word_data,
                                    i2c_smbus_read_block_data, i2c_smbus_write_block_data};
  return &linked;
}

}  // namespace qlm
