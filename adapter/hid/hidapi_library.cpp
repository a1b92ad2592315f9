/*
 * Fills a table of hidapi function pointers from a library opened by file name, then initialises
 * hidapi through that table. The process-wide entry point hands this loader and the configured
 * file name to a once-per-process helper.
 */
#include "hidapi_library.h"

#include "run_time_library.h"

namespace qlm::hid {

std::unique_ptr<HidapiLibrary> load_hidapi(const std::string& file, std::string& error) {
  auto library = std::make_unique<HidapiLibrary>();
  RunTimeLibrary loaded(file);
  loaded.resolve("hid_init", library->init)
      .resolve("hid_enumerate", library->enumerate)
      .resolve("hid_free_enumeration", library->free_enumeration)
      .resolve("hid_open_path", library->open_path)
      .resolve("hid_close", library->close)
      .resolve("hid_write", library->write)
      .resolve("hid_read_timeout", library->read_timeout)
      .resolve("hid_get_feature_report", library->get_feature_report)
      .resolve("hid_send_feature_report", library->send_feature_report)
      .resolve("hid_error", library->error);
  // A non-empty failure text discards the whole table before init is called through it. On success
  // `error` is left empty.
  if (error = loaded.failure(); !error.empty()) return nullptr;
  // Its failure shows again, with a reason, in the first call that needs it.
  library->init();
  return library;
}

const HidapiLibrary* system_hidapi(std::string& error) {
  return load_once_per_process(&load_hidapi, QLM_HIDAPI_LIBRARY, error);
}

}  // namespace qlm::hid
