// `qlm6610 list`: the adapters the backend offers.
#include "linux_i2c_adapter.h"
#include "linux_i2c_enumeration.h"
#include "reading_json.h"
#include "backend_setup.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

struct ListedAdapter {
  std::string name;  // as the backend opens it
  std::string node;  // /dev/i2c-N; empty for the simulated module and HID bridges
  std::string adapter;
  bool usb = false;
};

class ListCommand final : public ToolCommand {
 public:
  const char* name() const override { return "list"; }
  const char* summary() const override { return "list the adapters the tool would open"; }

  void add_options(CLI::App& command) override {
    command.add_flag("--all", all_, "every I2C bus, USB or not (the i2c-dev backend)");
    // With --simulate or --hid the backend's own list: those have no buses to choose from.
    command.add_flag("--json", json_, "one JSON object");
  }

  int run(ToolSession& session) override {
    std::vector<ListedAdapter> adapters;
    const GlobalOptions& options = session.options();
    const int status = options.simulate || options.hid ? list_offered(session, adapters)
                                                       : list_buses(session, adapters);
    if (status != kExitOk) return status;
    if (json_) {
      Json list = Json::array();
      for (const ListedAdapter& a : adapters)
        list.push_back({{"name", a.name},
                        {"node", a.node.empty() ? Json(nullptr) : Json(a.node)},
                        {"adapter", a.adapter},
                        {"usb", a.usb}});
      session.out().write(json_line({{"type", "adapters"}, {"adapters", std::move(list)}}));
    } else {
      std::string text;
      for (const ListedAdapter& a : adapters)
        text += (!a.node.empty() ? a.node + (a.usb ? " (USB)" : " (not USB)")
                 : a.usb         ? std::string("hid (USB)")
                                 : std::string("simulated")) +
                ": " + a.adapter + "\n";
      session.out().write(text);
    }
    if (adapters.empty() && !options.simulate && !options.hid)
      session.say(all_ ? "no I2C buses in /sys/class/i2c-dev: is the i2c-dev module loaded? "
                         "('sudo modprobe i2c-dev')"
                       : "no USB I2C bridge found; --all lists every I2C bus");
    return kExitOk;
  }

 private:
  // What the backend itself offers: the simulated module, the HID bridges.
  static int list_offered(ToolSession& session, std::vector<ListedAdapter>& adapters) {
    BackendChoice chosen = tool_backend(session.options(), nullptr,
                                        [&session](const AdapterNotice& n) { session.say(n.text); });
    if (!chosen.factory) return session.fail(kExitUsage, chosen.error);
    const std::unique_ptr<AdapterControl> control = chosen.factory();
    int32_t count = 0;
    std::string names;
    control->ListFreeDevices(1, count, names);
    for (std::size_t start = 0; count > 0 && start <= names.size();) {
      const std::size_t comma = std::min(names.find(',', start), names.size());
      const std::string name = names.substr(start, comma - start);
      adapters.push_back({name, "", name, session.options().hid});
      start = comma + 1;
    }
    return kExitOk;
  }

  int list_buses(ToolSession& session, std::vector<ListedAdapter>& adapters) const {
    LinuxI2cSettings settings;
    settings.bus = session.options().bus;
    std::string error;
    if (!resolve_bus(settings, error)) return session.fail(kExitUsage, error);
    std::vector<I2cBus> buses = list_i2c_buses(settings.sysfs_root, settings.dev_root);
    if (!settings.bus.empty())
      buses = buses_matching(buses, settings.bus);
    else if (!all_)
      std::erase_if(buses, [](const I2cBus& b) { return !b.usb; });
    for (const I2cBus& b : buses) adapters.push_back({b.name, b.node, b.adapter, b.usb});
    return kExitOk;
  }

  bool all_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<ToolCommand> make_list_command() { return std::make_unique<ListCommand>(); }

}  // namespace qlm::tool
