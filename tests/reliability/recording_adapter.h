#pragma once
// A decorator that passes every call to a control it borrows and records each
// one as it returns (or raises), so a driver can check exactly what a handler
// sent. The host owns the decorator; the test keeps the control behind it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace qlm::reliability {

struct RecordedCall {
  std::string op;
  int32_t code = 0;
  int16_t address = 0;
  int16_t reg = 0;
  int16_t data_in = 0;   // data as handed in
  int16_t data_out = 0;  // data after the call, as the caller's variable holds it
  int16_t status = 0;
  bool raised = false;
};

class RecordingAdapter final : public AdapterControl {
 public:
  RecordingAdapter(AdapterControl& target, std::vector<RecordedCall>& log)
      : target_(target), log_(log) {}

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

  // Runs before each call is passed on, with the number of calls logged so
  // far: lets a test pull the adapter in the middle of a handler.
  std::function<void(std::size_t)> before_call;

 private:
  // Runs `call` and logs `entry` with its outcome; a raised error passes on.
  template <typename Call>
  auto record(RecordedCall entry, Call&& call);

  AdapterControl& target_;
  std::vector<RecordedCall>& log_;
};

}  // namespace qlm::reliability
