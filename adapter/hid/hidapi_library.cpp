#include "hidapi_library.h"

#include <dlfcn.h>

#include <memory>

namespace qlm::hid {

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

std::unique_ptr<HidapiLibrary> load_hidapi(const std::string& file, std::string& error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<HidapiLibrary> {
    error = "cannot load " + file + ": " + why;
    return nullptr;
  };
  // Never closed: hidapi keeps its state (udev's among it) until the process ends.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(dl_error());
  auto library = std::make_unique<HidapiLibrary>();
  std::string why;
  if (!resolve(handle, "hid_init", library->init, why) ||
      !resolve(handle, "hid_enumerate", library->enumerate, why) ||
      !resolve(handle, "hid_free_enumeration", library->free_enumeration, why) ||
      !resolve(handle, "hid_open_path", library->open_path, why) ||
      !resolve(handle, "hid_close", library->close, why) ||
      !resolve(handle, "hid_write", library->write, why) ||
      !resolve(handle, "hid_read_timeout", library->read_timeout, why) ||
      !resolve(handle, "hid_get_feature_report", library->get_feature_report, why) ||
      !resolve(handle, "hid_send_feature_report", library->send_feature_report, why) ||
      !resolve(handle, "hid_error", library->error, why)) {
    dlclose(handle);
    return fail(why);
  }
  // Its failure shows again, with a reason, in the first call that needs it.
  library->init();
  return library;
}

const HidapiLibrary* system_hidapi(std::string& error) {
  struct Loaded {
    std::unique_ptr<HidapiLibrary> library;
    std::string error;
  };
  // Once per process, safely from any thread (a static's initialisation),
  // and never destroyed: a port or transport that outlives main (the
  // program-wide host is a static too) still calls through it at exit.
  static const Loaded* const loaded = [] {
    auto* l = new Loaded;
    l->library = load_hidapi(QLM_HIDAPI_LIBRARY, l->error);
    return l;
  }();
  if (!loaded->library) error = loaded->error;
  return loaded->library.get();
}

}  // namespace qlm::hid
