/*
 * The first error stays in why_ and stops later lookups, so a chain of names needs one failure()
 * call at its end.
 */
#include "run_time_library.h"

#include <dlfcn.h>

namespace qlm {

namespace {

std::string dl_error() {
  // dlerror() clears the error as it returns it, so it is called just once.
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

RunTimeLibrary::RunTimeLibrary(std::string file) : file_(std::move(file)) {
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) why_ = dl_error();
}

void* RunTimeLibrary::symbol(const char* name) {
  if (!why_.empty()) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) why_ = dl_error();
  return address;
}

std::string RunTimeLibrary::failure() {
  if (why_.empty()) return {};
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  return "cannot load " + file_ + ": " + why_;
}

}  // namespace qlm
