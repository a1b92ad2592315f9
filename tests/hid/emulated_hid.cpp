/*
 * Puts in-memory bridge models behind the HID interface. A test registers devices on an
 * EmulatedBench, whose system() hands out an EmulatedHid over the same shared map; ports opened
 * from it look their device up there on each call, so unplug and replug take effect at once.
 * Written reports go to the model, and its answers wait in the port until read.
 */
#include "emulated_hid.h"

#include <algorithm>

namespace qlm::test {

namespace {

class EmulatedPort final : public hid::HidPort {
 public:
  EmulatedPort(std::shared_ptr<std::map<std::string, EmulatedDevice>> devices, std::string key,
               int generation)
      : devices_(std::move(devices)), key_(std::move(key)), generation_(generation) {}

  int write(std::span<const uint8_t> report) override {
    emu::BridgeModel* model = live();
    if (!model) return -1;
    for (emu::Report& r : model->output(report)) answers_.push_back(std::move(r));
    return static_cast<int>(report.size());
  }
  int read(std::span<uint8_t> into, int) override {
    if (!live()) return -1;
    std::deque<emu::Report>& late = devices_->at(key_).late;
    // Late reports are used only when the port's own answers have run out, one per read. They are
    // kept with the device, so closing the port does not drop them.
    if (answers_.empty() && !late.empty()) {
      answers_.push_back(std::move(late.front()));
      late.pop_front();
    }
    if (answers_.empty()) return 0;  // nothing comes: at once, the test need not wait
    const emu::Report r = std::move(answers_.front());
    answers_.pop_front();
    const std::size_t n = std::min(r.size(), into.size());
    std::copy_n(r.begin(), n, into.begin());
    return static_cast<int>(n);
  }
  int get_feature(std::span<uint8_t> into) override {
    emu::BridgeModel* model = live();
    if (!model || into.empty()) return -1;
    // On entry the first byte names the report wanted; the answer then overwrites it.
    const std::optional<emu::Report> r = model->get_feature(into[0]);
    if (!r) return -1;
    const std::size_t n = std::min(r->size(), into.size());
    std::copy_n(r->begin(), n, into.begin());
    return static_cast<int>(n);
  }
  int send_feature(std::span<const uint8_t> report) override {
    emu::BridgeModel* model = live();
    return model && model->set_feature(report) ? static_cast<int>(report.size()) : -1;
  }
  std::string error() override { return live() ? "the emulated bridge refused" : "device unplugged"; }

 private:
  emu::BridgeModel* live() const {
    const auto it = devices_->find(key_);
    // A port opened at generation 0 stays dead after unplug and replug, because the device is then
    // at 1; only a newly opened port reaches it.
    if (it == devices_->end() || !it->second.plugged || it->second.generation != generation_) return nullptr;
    return it->second.model;
  }

  std::shared_ptr<std::map<std::string, EmulatedDevice>> devices_;
  std::string key_;
  int generation_;
  std::deque<emu::Report> answers_;
};

}  // namespace

std::vector<hid::HidDeviceInfo> EmulatedHid::devices(uint16_t vendor, uint16_t product) {
  std::vector<hid::HidDeviceInfo> found;
  for (const auto& [key, d] : *devices_) {
    const emu::HidIdentity& id = d.model->identity();
    if (d.plugged && id.vendor == vendor && id.product == product)
      found.push_back({id.vendor, id.product, d.path, d.serial});
  }
  return found;
}

std::unique_ptr<hid::HidPort> EmulatedHid::open(const std::string& path, std::string& error) {
  for (const auto& [key, d] : *devices_)
    if (d.plugged && d.path == path) return std::make_unique<EmulatedPort>(devices_, key, d.generation);
  error = "no such device";
  return nullptr;
}

// The model is not owned and must outlive its use through the map. Adding an existing key replaces
// the device and starts again at generation 0, without late reports.
void EmulatedBench::add(const std::string& key, emu::BridgeModel& model, std::string path,
                        std::string serial) {
  (*devices_)[key] = {&model, std::move(path), std::move(serial), true, 0, {}};
}

void EmulatedBench::send_late(const std::string& key, emu::Report report) {
  // at() throws for a key that was never added.
  devices_->at(key).late.push_back(std::move(report));
}

void EmulatedBench::unplug(const std::string& key) { devices_->at(key).plugged = false; }

void EmulatedBench::replug(const std::string& key, std::string path) {
  EmulatedDevice& d = devices_->at(key);
  // An empty path means the bridge comes back where it was.
  if (!path.empty()) d.path = std::move(path);
  d.plugged = true;
  ++d.generation;
}

}  // namespace qlm::test
