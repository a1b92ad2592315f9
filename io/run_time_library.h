#pragma once
// A system library opened when it is first needed rather than linked, so
// that a program that never uses it does not pay for loading it at every
// start (the backends' hidapi and libi2c). POSIX (dlopen) only.
#include <memory>
#include <string>

namespace qlm {

class RunTimeLibrary {
 public:
  // Opens `file` with its symbols bound at once and kept to itself.
  explicit RunTimeLibrary(std::string file);
  RunTimeLibrary(const RunTimeLibrary&) = delete;
  RunTimeLibrary& operator=(const RunTimeLibrary&) = delete;

  // Points `into` at the library's function `name`. Does nothing once
  // the opening or an earlier name has failed.
  template <typename Function>
  RunTimeLibrary& resolve(const char* name, Function& into) {
    if (void* address = symbol(name)) into = reinterpret_cast<Function>(address);
    return *this;
  }

  // Empty when the library opened and every name resolved: the library then
  // stays loaded until the process ends (what its functions keep, such as
  // hidapi's udev state, lives as long). Otherwise "cannot load FILE: why",
  // and the library is closed again.
  std::string failure();

 private:
  void* symbol(const char* name);

  std::string file_;
  void* handle_ = nullptr;
  std::string why_;
};

// What `load` makes of `file`, made once per process (safely from any
// thread: a static's initialisation) and never destroyed, since a port or
// transport that outlives main (the program-wide host is a static too) still
// calls through it at exit. nullptr when it cannot be made, with `error`
// saying why, every time it is asked. One loader per library type.
template <typename Library>
const Library* load_once_per_process(std::unique_ptr<Library> (*load)(const std::string&, std::string&),
                                     const char* file, std::string& error) {
  struct Loaded {
    std::unique_ptr<Library> library;
    std::string error;
  };
  static const Loaded* const loaded = [&] {
    auto* made = new Loaded;
    made->library = load(file, made->error);
    return made;
  }();
  if (!loaded->library) error = loaded->error;
  return loaded->library.get();
}

}  // namespace qlm
