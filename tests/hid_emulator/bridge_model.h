#pragma once
// What an emulated USB-to-I2C bridge answers over HID, independent of how the
// reports travel (/dev/uhid in the VM, a function call in host tests).
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qlm::emu {

using Report = std::vector<uint8_t>;

// Faults of the bridge itself, as opposed to the bus behind it.
enum class BridgeFault {
  kNone,
  kNoAnswer,      // requests are carried out but never answered
  kShortAnswer,   // answers lose their tail
  kWrongReport,   // a request is answered with the report that belongs to another
  kGarbled,       // answers carry a status code the protocol does not have
  kWrongLength,   // data answers claim more bytes than were asked for
  kAnsweredTwice, // every answer is sent twice
  kReplayed,      // a data answer is sent again in front of the next one
  kOneByteShort,  // a data answer is one byte shorter than its count (CP2112)
  kOneByteMore,   // a data answer counts and carries one byte more than asked
  kNackStateOnly, // a NACK shows in the engine state only, not in byte 20 (MCP2221)
};

struct HidIdentity {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string name;            // the HID name the kernel shows
  std::vector<uint8_t> descriptor;
};

class BridgeModel {
 public:
  virtual ~BridgeModel() = default;
  virtual const HidIdentity& identity() const = 0;
  // An output report as it arrives (byte 0 is the report id of a numbered
  // report); the input reports it causes, in order.
  virtual std::vector<Report> output(std::span<const uint8_t> report) = 0;
  // A feature report asked for by number; nothing when the bridge has none.
  virtual std::optional<Report> get_feature(uint8_t id) = 0;
  virtual bool set_feature(std::span<const uint8_t> report) = 0;

  void set_fault(BridgeFault fault) {
    std::lock_guard lock(fault_mutex_);
    fault_ = fault;
  }
  BridgeFault fault() const {
    std::lock_guard lock(fault_mutex_);
    return fault_;
  }
  // Output reports received (counts the kernel's and hidapi's alike).
  int outputs() const {
    std::lock_guard lock(fault_mutex_);
    return outputs_;
  }

 protected:
  void count_output() {
    std::lock_guard lock(fault_mutex_);
    ++outputs_;
  }

 private:
  mutable std::mutex fault_mutex_;
  BridgeFault fault_ = BridgeFault::kNone;
  int outputs_ = 0;
};

// A vendor-page (0xFF00) report descriptor declaring each report with its
// payload size in bytes (report id not counted; id 0: an unnumbered report).
struct ReportDeclaration {
  enum Kind : uint8_t { kInput = 0x81, kOutput = 0x91, kFeature = 0xB1 } kind;
  uint8_t id;
  uint8_t size;
};
std::vector<uint8_t> vendor_descriptor(std::span<const ReportDeclaration> reports);

}  // namespace qlm::emu
