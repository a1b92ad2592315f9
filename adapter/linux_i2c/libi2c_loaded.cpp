#include <dlfcn.h>

#include "libi2c_library.h"

namespace qlm {

namespace {

std::string dl_error() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

template <typename Function>
bool resolve(void* handle, const char* name, Function& into, std::string& error) {
  void* address = dlsym(handle, name);
  if (!address) {
    error = dl_error();
    return false;
  }
  into = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

std::unique_ptr<Libi2cLibrary> load_libi2c(const std::string& file, std::string& error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<Libi2cLibrary> {
    error = "cannot load " + file + ": " + why;
    return nullptr;
  };
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(dl_error());
  auto library = std::make_unique<Libi2cLibrary>();
  std::string why;
  if (!resolve(handle, "i2c_smbus_read_byte_data", library->read_byte_data, why) ||
      !resolve(handle, "i2c_smbus_write_byte_data", library->write_byte_data, why) ||
      !resolve(handle, "i2c_smbus_read_word_data", library->read_word_data, why) ||
      !resolve(handle, "i2c_smbus_write_word_data", library->write_word_data, why) ||
      !resolve(handle, "i2c_smbus_read_block_data", library->read_block_data, why) ||
      !resolve(handle, "i2c_smbus_write_block_data", library->write_block_data, why)) {
    dlclose(handle);
    return fail(why);
  }
  return library;
}

const Libi2cLibrary* system_libi2c(std::string& error) {
  struct Loaded {
    std::unique_ptr<Libi2cLibrary> library;
    std::string error;
  };
  // Once per process, safely from any thread (a static's initialisation),
  // and never destroyed: a port or transport that outlives main (the
  // program-wide host is a static too) still calls through it at exit.
  static const Loaded* const loaded = [] {
    auto* l = new Loaded;
    l->library = load_libi2c("libi2c.so.0", l->error);
    return l;
  }();
  if (!loaded->library) error = loaded->error;
  return loaded->library.get();
}

}  // namespace qlm
