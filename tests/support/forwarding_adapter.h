#pragma once
// An adapter control that passes every call to one the test keeps, so the
// host can own "its" control while the test still inspects the fake behind it.
// Its destruction is recorded in the target's call list as "~control".
#include <memory>

#include "adapter_control.h"
#include "adapter_host.h"
#include "fake_adapter.h"

namespace qlm::test {

class ForwardingAdapter final : public AdapterControl {
 public:
  explicit ForwardingAdapter(FakeAdapter& target) : target_(target) {}
  ~ForwardingAdapter() override { target_.calls.push_back({"~control"}); }

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override {
    return target_.SMBusWriteWord(command, word, target);
  }
  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override {
    return target_.SMBusReadWord(command, word, target);
  }
  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override {
    return target_.SMBusWriteBlock(command, bytes, length, target);
  }
  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override {
    return target_.SMBusReadBlock(command, buffer, length, target);
  }
  int16_t OpenDeviceByName(const std::string& name) override {
    return target_.OpenDeviceByName(name);
  }
  void CloseDevices() override { target_.CloseDevices(); }
  void ListFreeDevices(int32_t mode, int32_t& count, std::string& names) override {
    target_.ListFreeDevices(mode, count, names);
  }
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    return target_.MiscCommand(code, address, reg, data);
  }
  int16_t PostWriteStatus() override { return target_.PostWriteStatus(); }

 private:
  FakeAdapter& target_;
};

// Makes the program-wide host create its control as a forwarder to `fake`.
// `created` (if given) counts how often the host asked for a control.
inline void install_fake_backend(FakeAdapter& fake, int* created = nullptr) {
  set_adapter_factory([&fake, created]() -> std::unique_ptr<AdapterControl> {
    if (created) ++*created;
    return std::make_unique<ForwardingAdapter>(fake);
  });
}

}  // namespace qlm::test
