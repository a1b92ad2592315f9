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
  // or to another program's use of the same bridge. How many it dropped.
  int drain();
  // Before a transfer. After one given up on (and at the start), drops what
  // is queued: late answers to it are expected. After one that ended well,
  // end() has looked already and the queue was empty then; an answer that
  // came later still (a bridge answering twice, slowly) is taken by this
  // transfer as the answer to one of its requests, and shows as a mismatch
  // or as one more answer than it asked for: never as a value.
  void begin();
  // After the last answer a transfer needs: false, with `failure` set, when
  // the bridge has sent more (the values of this transfer are not taken).
  bool end(BridgeOutcome& failure);
  // The transfer was given up on: its answers may still come.
  void abandoned() { settled_ = true; }

  std::chrono::steady_clock::time_point now() const;
  const ProtocolTiming& timing() const { return timing_; }
  // An answer that does not fit: `condition` says what kind (the same text
  // each time), `evidence` what was received ("13 02 01 ...").
  BridgeOutcome bad_response(const std::string& condition, const std::string& evidence = {}) const;

 private:
  HidPort& port_;
  ProtocolTiming timing_;
  std::string bridge_;
  bool settled_ = true;  // no transfer has been answered in full yet
};

// "0x16 0x02 ..." of the first bytes of a report, for messages.
std::string report_head(std::span<const uint8_t> report, int size);

}  // namespace qlm::hid
