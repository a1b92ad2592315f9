/*
 * Turns each call that passes through an ObservingAdapter into a RecordedCall at the end of the
 * caller's log. The hook before a call saves the value handed in; the hook after it builds the
 * entry from that value and the call's final state. Both hooks hold the log by reference, so it
 * must outlive the adapter returned here.
 */
#include "recording_adapter.h"

#include "observing_adapter.h"

namespace qlm::reliability {

namespace {

// The one value of the call that the caller hands in and may get back changed.
int16_t data_of(const AdapterCall& call) {
  switch (call.operation) {
    case AdapterOperation::kMiscCommand: return call.data;
    case AdapterOperation::kSMBusWriteWord:
    case AdapterOperation::kSMBusReadWord: return call.word;
    case AdapterOperation::kSMBusWriteBlock:
    case AdapterOperation::kSMBusReadBlock: return call.length;
    default: return 0;
  }
}

RecordedCall recorded(const AdapterCall& call, int16_t data_in) {
  RecordedCall entry;
  entry.op = operation_name(call.operation);
  switch (call.operation) {
    case AdapterOperation::kMiscCommand:
      entry.code = call.code;
      entry.address = call.address;
      entry.reg = call.reg;
      break;
    case AdapterOperation::kListFreeDevices:
      entry.code = call.mode;
      break;
    case AdapterOperation::kSMBusWriteWord:
    case AdapterOperation::kSMBusReadWord:
    case AdapterOperation::kSMBusWriteBlock:
    case AdapterOperation::kSMBusReadBlock:
      entry.code = call.command;
      entry.address = call.target;
      break;
    default:
      break;
  }
  entry.data_in = data_in;
  entry.data_out = data_of(call);
  // A call that left no status is logged as 0, just like a status of 0.
  entry.status = call.status.value_or(0);
  entry.raised = call.raised();
  return entry;
}

}  // namespace

std::unique_ptr<AdapterControl> make_recording_adapter(AdapterControl& target,
                                                       std::vector<RecordedCall>& log,
                                                       std::function<void(std::size_t)> before_call) {
  // Calls never nest, so the value handed in waits here for its call's end.
  auto data_in = std::make_shared<int16_t>(0);
  return std::make_unique<ObservingAdapter>(
      target, [&log, data_in](const AdapterCall& call) { log.push_back(recorded(call, *data_in)); },
      [&log, data_in, before_call](const AdapterCall& call) {
        *data_in = data_of(call);
        // This call's entry is added only when it ends, so log.size() is also the index that entry
        // will get: 0 for the first call.
        if (before_call) before_call(log.size());
      });
}

}  // namespace qlm::reliability
