#pragma once
// One bridge's HID report protocol for I2C transfers. Every answer is checked
// against the request it belongs to: a short, unknown or mismatched answer is
// a failure with a message, never a value.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "bridge_kind.h"
#include "hid_port.h"

namespace qlm::hid {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct BridgeOutcome {
  BridgeOutcome() = default;
  BridgeOutcome(int16_t s, std::string p = {}, bool failed = false, std::string c = {})
      : status(s), problem(std::move(p)), port_failed(failed), condition(std::move(c)) {}

  int16_t status = 0;       // 0 or one of hid_status.h
  std::string problem;      // for the user: what went wrong with the bridge itself
  bool port_failed = false; // the device could not be reached at all (unplugged?)
  // The kind of problem without the bytes that showed it, the same for every
  // occurrence (so that it is said once and counted); empty: the problem's text.
  std::string condition;
};

struct ProtocolTiming {
  Clock clock;                                     // null: steady_clock
  std::chrono::milliseconds answer_timeout{100};   // for each answer the bridge owes
  std::chrono::milliseconds transfer_budget{50};   // for a transfer to leave "busy"
};

class BridgeProtocol {
 public:
  virtual ~BridgeProtocol() = default;
  // Reads the bridge's identity and sets it up for the panel's transfers
  // (standard-mode clock, no automatic read answers, bounded retries).
  virtual BridgeOutcome configure() = 0;
  // A write of `bytes` (the first is the register or command byte).
  virtual BridgeOutcome write(uint8_t address7, std::span<const uint8_t> bytes) = 0;
  // A write of `bytes`, then a read of into.size() bytes after a repeated start.
  virtual BridgeOutcome write_read(uint8_t address7, std::span<const uint8_t> bytes,
                                   std::span<uint8_t> into) = 0;
  // The largest write and read in one transfer.
  virtual std::size_t max_write() const = 0;
  virtual std::size_t max_read() const = 0;
};

std::unique_ptr<BridgeProtocol> make_bridge_protocol(BridgeKind kind, HidPort& port,
                                                     const ProtocolTiming& timing);

}  // namespace qlm::hid
