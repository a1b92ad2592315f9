#pragma once
// A decorator that passes each of the nine calls to the control it wraps and
// hands a record of it (adapter_call.h) to an observer as the call returns or
// raises; a raised error then goes on to the caller unchanged. An optional
// second observer sees each call as it is handed in, before it is passed on.
#include <functional>
#include <memory>

#include "adapter_call.h"
#include "adapter_control.h"

namespace qlm {

using CallObserver = std::function<void(const AdapterCall&)>;

class ObservingAdapter : public AdapterControl {
 public:
  // Owns `inner`.
  ObservingAdapter(std::unique_ptr<AdapterControl> inner, CallObserver after,
                   CallObserver before = {});
  // Borrows `inner`, which must outlive the decorator.
  ObservingAdapter(AdapterControl& inner, CallObserver after, CallObserver before = {});

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override;
  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override;
  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override;
  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override;
  int16_t OpenDeviceByName(const std::string& name) override;
  void CloseDevices() override;
  void ListFreeDevices(int32_t mode, int32_t& count, std::string& names) override;
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override;
  int16_t PostWriteStatus() override;
  // Passed on, and not observed: a hold is no call of the nine.
  void HoldBus() override { inner_.HoldBus(); }
  void ReleaseBus() override { inner_.ReleaseBus(); }

 private:
  template <typename Call, typename Describe>
  auto observed(Call&& call, Describe&& describe) -> decltype(call());

  std::unique_ptr<AdapterControl> owned_;
  AdapterControl& inner_;
  CallObserver after_;
  CallObserver before_;
};

}  // namespace qlm
