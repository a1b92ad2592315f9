#pragma once
// Emulated bridges behind the backend's HID interface, in memory: reports go
// straight to the bridge models, answers are queued for the next read. A
// bridge can be unplugged and plugged back, under the same or another path.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "bridge_model.h"
#include "hid_port.h"

namespace qlm::test {

struct EmulatedDevice {
  emu::BridgeModel* model = nullptr;
  std::string path;
  std::string serial;
  bool plugged = true;
  int generation = 0;  // counts plug-ins; a port of an older one is dead
  std::deque<emu::Report> late;  // answers that come after all asked for, read last
};

class EmulatedHid final : public hid::HidSystem {
 public:
  // The devices are shared with the test, which unplugs and replugs them.
  explicit EmulatedHid(std::shared_ptr<std::map<std::string, EmulatedDevice>> devices)
      : devices_(std::move(devices)) {}

  std::vector<hid::HidDeviceInfo> devices(uint16_t vendor, uint16_t product) override;
  std::unique_ptr<hid::HidPort> open(const std::string& path, std::string& error) override;

 private:
  std::shared_ptr<std::map<std::string, EmulatedDevice>> devices_;
};

// The test's side: which devices exist.
class EmulatedBench {
 public:
  void add(const std::string& key, emu::BridgeModel& model, std::string path, std::string serial);
  void unplug(const std::string& key);
  void replug(const std::string& key, std::string path = {});
  // An input report that comes in late, after the answers already queued:
  // the answer to a request given up on, or a bridge's slow second answer.
  void send_late(const std::string& key, emu::Report report);
  std::unique_ptr<hid::HidSystem> system() const { return std::make_unique<EmulatedHid>(devices_); }

 private:
  std::shared_ptr<std::map<std::string, EmulatedDevice>> devices_ =
      std::make_shared<std::map<std::string, EmulatedDevice>>();
};

}  // namespace qlm::test
