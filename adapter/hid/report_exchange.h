#pragma once
// Sending reports to a bridge and waiting for its answers, within the
// protocol's timing. Shared by the bridge protocols.
#include <span>
#include <string>
#include <string_view>

#include "bridge_protocol.h"

namespace qlm::hid {

class ReportExchange {
 public:
  ReportExchange(HidPort& port, ProtocolTiming timing, std::string_view bridge);

  // False, with `failure` set, when the report could not be written.
  bool send(std::span<const uint8_t> report, BridgeOutcome& failure);
  // The next input report into `into`, its length in `size`. False, with
  // `failure` set, when the port failed or nothing came within the answer
  // timeout; `awaited` names the answer in the message.
  bool receive(std::span<uint8_t> into, int& size, std::string_view awaited, BridgeOutcome& failure);
  // Drops input reports already queued: answers to a transfer given up on,
  // or to another program's use of the same bridge.
  void drain();

  std::chrono::steady_clock::time_point now() const;
  const ProtocolTiming& timing() const { return timing_; }
  BridgeOutcome bad_response(const std::string& what) const;

 private:
  HidPort& port_;
  ProtocolTiming timing_;
  std::string bridge_;
};

// "0x16 0x02 ..." of the first bytes of a report, for messages.
std::string report_head(std::span<const uint8_t> report, int size);

}  // namespace qlm::hid
