/*
 * Implements the HID system and port interfaces on top of hidapi. The system fetches the shared
 * function table when it is constructed; listing and opening devices go through it, and each
 * opened port keeps a reference to it beside its device handle. Without a table, listing finds
 * nothing and opening fails with the stored load error.
 */
#include <cwchar>

#include "hid_port.h"
#include "hidapi_library.h"

namespace qlm::hid {

namespace {

std::string narrow(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    const wchar_t c = *text;
    // Serial numbers are ASCII; anything else is shown as '?'.
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string hidapi_error(const HidapiLibrary& hidapi, hid_device* device) {
  // Trailing blanks are cut first, so that the test for a final colon also matches a text that
  // ends in ": ".
  std::string e = narrow(hidapi.error(device));
  while (!e.empty() && e.back() == ' ') e.pop_back();
  if (e.empty()) return "unknown hidapi error";
  // hidapi names the function and leaves the reason out when the device
  // vanished under a read ("hid_read_timeout: ").
  if (e.back() == ':') e += " no reason given (the device is gone: unplugged?)";
  return e;
}

class HidapiPort final : public HidPort {
 public:
  // Takes over the open device, which the destructor closes. The table must outlive the port; the
  // system's table does, being kept until the process ends.
  HidapiPort(const HidapiLibrary& hidapi, hid_device* device) : hidapi_(hidapi), device_(device) {}
  ~HidapiPort() override { hidapi_.close(device_); }

  int write(std::span<const uint8_t> report) override {
    return hidapi_.write(device_, report.data(), report.size());
  }
  int read(std::span<uint8_t> into, int timeout_ms) override {
    // hidapi returns 0 when the time runs out and -1 on failure, and callers tell the two apart.
    return hidapi_.read_timeout(device_, into.data(), into.size(), timeout_ms);
  }
  int get_feature(std::span<uint8_t> into) override {
    return hidapi_.get_feature_report(device_, into.data(), into.size());
  }
  int send_feature(std::span<const uint8_t> report) override {
    return hidapi_.send_feature_report(device_, report.data(), report.size());
  }
  std::string error() override { return hidapi_error(hidapi_, device_); }

 private:
  const HidapiLibrary& hidapi_;
  hid_device* device_;
};

class HidapiSystem final : public HidSystem {
 public:
  HidapiSystem() : hidapi_(system_hidapi(unavailable_)) {}

  std::vector<HidDeviceInfo> devices(uint16_t vendor, uint16_t product) override {
    std::vector<HidDeviceInfo> found;
    if (!hidapi_) return found;
    hid_device_info* list = hidapi_->enumerate(vendor, product);
    // Path and serial number are copied into strings here, because freeing the list frees them
    // too.
    for (const hid_device_info* d = list; d; d = d->next)
      found.push_back({d->vendor_id, d->product_id, d->path ? d->path : "", narrow(d->serial_number)});
    hidapi_->free_enumeration(list);
    return found;
  }

  std::unique_ptr<HidPort> open(const std::string& path, std::string& error) override {
    if (!hidapi_) {
      error = unavailable_;
      return nullptr;
    }
    hid_device* device = hidapi_->open_path(path.c_str());
    if (!device) {
      // No device handle exists after a failed open; hidapi takes null to mean its last error
      // outside a device.
      error = hidapi_error(*hidapi_, nullptr);
      return nullptr;
    }
    return std::make_unique<HidapiPort>(*hidapi_, device);
  }

  std::string unavailable() const override { return unavailable_; }

 private:
  // Must stay declared before hidapi_: members are initialised in this order, and the call that
  // sets hidapi_ writes its error into this string.
  std::string unavailable_;
  const HidapiLibrary* hidapi_;
};

}  // namespace

std::unique_ptr<HidSystem> make_hid_system() { return std::make_unique<HidapiSystem>(); }

}  // namespace qlm::hid
