#pragma once
// hidapi, loaded the first time a HID system is made instead of at every
// start of a program: most runs never touch a HID bridge, and loading it
// (with libudev behind it) costs every start its share of the dynamic
// loader's time. Only the functions the backend calls are resolved.
#include <hidapi/hidapi.h>

#include <memory>
#include <string>

namespace qlm::hid {

struct HidapiLibrary {
  decltype(&::hid_init) init = nullptr;
  decltype(&::hid_enumerate) enumerate = nullptr;
  decltype(&::hid_free_enumeration) free_enumeration = nullptr;
  decltype(&::hid_open_path) open_path = nullptr;
  decltype(&::hid_close) close = nullptr;
  decltype(&::hid_write) write = nullptr;
  decltype(&::hid_read_timeout) read_timeout = nullptr;
  decltype(&::hid_get_feature_report) get_feature_report = nullptr;
  decltype(&::hid_send_feature_report) send_feature_report = nullptr;
  decltype(&::hid_error) error = nullptr;
};

// The system's hidapi, loaded and initialised once per process and kept
// until it ends; nullptr when it cannot be loaded, with `error` saying why
// ("cannot load libhidapi-hidraw.so.0: ..."), every time it is asked.
const HidapiLibrary* system_hidapi(std::string& error);

// The same from the library of this file name, loaded and initialised anew
// (the handle stays open). Used once by system_hidapi, and by tests.
std::unique_ptr<HidapiLibrary> load_hidapi(const std::string& file, std::string& error);

}  // namespace qlm::hid
