// `qlm6610 list`: the adapters the backend offers.
#include "linux_i2c_adapter.h"
#include "linux_i2c_enumeration.h"
#include "reading_json.h"
#include "simulated_module.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

struct ListedAdapter {
  std::string name;  // as the backend opens it
  std::string node;  // empty for the simulated module
  std::string adapter;
  bool usb = false;
};

class ListCommand final : public ToolCommand {
 public:
  const char* name() const override { return "list"; }
  const char* summary() const override { return "list the adapters the tool would open"; }

  void add_options(CLI::App& command) override {
    command.add_flag("--all", all_, "every I2C bus, USB or not (the i2c-dev backend)");
    command.add_flag("--json", json_, "one JSON object");
  }

  int run(ToolSession& session) override {
    std::vector<ListedAdapter> adapters;
    if (session.options().simulate) {
      adapters.push_back({SimulatedModule::kAdapterName, "", SimulatedModule::kAdapterName, false});
    } else if (int status = list_buses(session, adapters); status != kExitOk) {
      return status;
    }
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
        text += (a.node.empty() ? std::string("simulated") : a.node + (a.usb ? " (USB)" : " (not USB)")) +
                ": " + a.adapter + "\n";
      session.out().write(text);
    }
    if (adapters.empty() && !session.options().simulate)
      session.say(all_ ? "no I2C buses in /sys/class/i2c-dev: is the i2c-dev module loaded? "
                         "('sudo modprobe i2c-dev')"
                       : "no USB I2C bridge found; --all lists every I2C bus");
    return kExitOk;
  }

 private:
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
