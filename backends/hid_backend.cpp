// CP2112 and MCP2221 bridges through their HID reports: --hid, and the
// system's backend of real bridges where the kernel offers no I2C adapters.
#include "registered_backends.h"
#include "system_words.h"

namespace qlm {

namespace {

BackendChoice choose(const BackendOptions& options) {
  HidSettings settings = options.hid;
  settings.bridge = options.bus;
  settings.notices = options.notices;
  if (std::string error; !resolve_bridge(settings, error)) return {{}, error};
  return {[settings] { return make_hid_adapter(settings); }, {}};
}

AdapterList list(const BackendOptions& options, bool) {
  return free_devices(hid_backend(), options, /*usb=*/true);
}

}  // namespace

const BackendEntry& hid_backend() {
  static const BackendEntry entry{
      .name = "hid",
      .option = "--hid",
      .help = system_words::hid_help(),
      .option_does = "chooses real bridges",
      .choose = choose,
      .list = list,
      .list_label = [](const OfferedAdapter&) { return std::string("hid (USB)"); },
  };
  return entry;
}

}  // namespace qlm
