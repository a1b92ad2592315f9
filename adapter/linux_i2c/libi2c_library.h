#pragma once
// libi2c's SMBus calls, loaded the first time an i2c-dev transport is made
// instead of at every start of a program: most runs never open an i2c-dev
// node (the simulated module, the HID backend), and each shared library a
// program loads costs its start. libi2c_loaded.cpp opens the shared library;
// a static program (the VM guest's tests) links libi2c_linked.cpp instead.
#include <cstdint>
#include <memory>
#include <string>

namespace qlm {

struct Libi2cLibrary {
  int32_t (*read_byte_data)(int file, uint8_t command) = nullptr;
  int32_t (*write_byte_data)(int file, uint8_t command, uint8_t value) = nullptr;
  int32_t (*read_word_data)(int file, uint8_t command) = nullptr;
  int32_t (*write_word_data)(int file, uint8_t command, uint16_t value) = nullptr;
  int32_t (*read_block_data)(int file, uint8_t command, uint8_t* values) = nullptr;
  int32_t (*write_block_data)(int file, uint8_t command, uint8_t length, const uint8_t* values) = nullptr;
};

// The system's libi2c, loaded once per process and kept until it ends;
// nullptr when it cannot be loaded, with `error` saying why
// ("cannot load libi2c.so.0: ..."), every time it is asked.
const Libi2cLibrary* system_libi2c(std::string& error);

// The same from the library of this file name, loaded anew (the handle
// stays open). Used once by system_libi2c, and by tests.
std::unique_ptr<Libi2cLibrary> load_libi2c(const std::string& file, std::string& error);

}  // namespace qlm
