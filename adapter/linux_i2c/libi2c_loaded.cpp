/*
 * Fills the table of SMBus calls from the shared library at run time, by symbol name.
 */
#include "libi2c_library.h"
#include "run_time_library.h"

namespace qlm {

std::unique_ptr<Libi2cLibrary> load_libi2c(const std::string& file, std::string& error) {
  auto library = std::make_unique<Libi2cLibrary>();
  RunTimeLibrary loaded(file);
  loaded.resolve("i2c_smbus_read_byte_data", library->read_byte_data)
      .resolve("i2c_smbus_write_byte_data", library->write_byte_data)
      .resolve("i2c_smbus_read_word_data", library->read_word_data)
      .resolve("i2c_smbus_write_word_data", library->write_word_data)
      .resolve("i2c_smbus_read_block_data", library->read_block_data)
      .resolve("i2c_smbus_write_block_data", library->write_block_data);
  // One check covers opening and all six lookups; on failure the partly filled table is freed, so
  // callers never see a null entry.
  if (error = loaded.failure(); !error.empty()) return nullptr;
  return library;
}

// The loader is passed as a function, so it runs only when needed.
const Libi2cLibrary* system_libi2c(std::string& error) {
  return load_once_per_process(&load_libi2c, "libi2c.so.0", error);
}

}  // namespace qlm
