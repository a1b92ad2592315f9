#include "recording_adapter.h"

#include <type_traits>

namespace qlm::reliability {

template <typename Call>
auto RecordingAdapter::record(RecordedCall entry, Call&& call) {
  using Result = decltype(call());
  if (before_call) before_call(log_.size());
  try {
    if constexpr (std::is_void_v<Result>) {
      call();
      log_.push_back(entry);
    } else {
      const Result status = call();
      entry.status = static_cast<int16_t>(status);
      log_.push_back(entry);
      return status;
    }
  } catch (...) {
    entry.raised = true;
    log_.push_back(entry);
    throw;
  }
}

int16_t RecordingAdapter::SMBusWriteWord(int16_t command, int16_t word, int16_t target) {
  return record({"SMBusWriteWord", command, target, 0, word, word},
                [&] { return target_.SMBusWriteWord(command, word, target); });
}

int16_t RecordingAdapter::SMBusReadWord(int16_t command, int16_t& word, int16_t target) {
  return record({"SMBusReadWord", command, target, 0, word, 0},
                [&] { return target_.SMBusReadWord(command, word, target); });
}

int16_t RecordingAdapter::SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes,
                                          int16_t length, int16_t target) {
  return record({"SMBusWriteBlock", command, target, 0, length, length},
                [&] { return target_.SMBusWriteBlock(command, bytes, length, target); });
}

int16_t RecordingAdapter::SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer,
                                         int16_t& length, int16_t target) {
  return record({"SMBusReadBlock", command, target, 0, length, 0},
                [&] { return target_.SMBusReadBlock(command, buffer, length, target); });
}

int16_t RecordingAdapter::OpenDeviceByName(const std::string& name) {
  return record({"OpenDeviceByName"}, [&] { return target_.OpenDeviceByName(name); });
}

void RecordingAdapter::CloseDevices() {
  record({"CloseDevices"}, [&] { target_.CloseDevices(); });
}

void RecordingAdapter::ListFreeDevices(int32_t mode, int32_t& count, std::string& names) {
  record({"ListFreeDevices", mode}, [&] { target_.ListFreeDevices(mode, count, names); });
}

int16_t RecordingAdapter::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  // data_out must be taken after the call, also when it raises.
  RecordedCall entry{"MiscCommand", code, address, reg, data, data};
  if (before_call) before_call(log_.size());
  try {
    entry.status = target_.MiscCommand(code, address, reg, data);
  } catch (...) {
    entry.raised = true;
    entry.data_out = data;
    log_.push_back(entry);
    throw;
  }
  entry.data_out = data;
  log_.push_back(entry);
  return entry.status;
}

int16_t RecordingAdapter::PostWriteStatus() {
  return record({"PostWriteStatus"}, [&] { return target_.PostWriteStatus(); });
}

}  // namespace qlm::reliability
