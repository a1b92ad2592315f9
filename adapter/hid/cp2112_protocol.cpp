#include "cp2112_protocol.h"

#include <algorithm>
#include <array>
#include <optional>

#include "hid_status.h"
#include "report_exchange.h"

namespace qlm::hid {

namespace {

// Report ids.
enum : uint8_t {
  kVersion = 0x05,
  kSmbusConfig = 0x06,
  kWriteReadRequest = 0x11,
  kReadForceSend = 0x12,
  kReadResponse = 0x13,
  kWriteRequest = 0x14,
  kStatusRequest = 0x15,
  kStatusResponse = 0x16,
  kCancel = 0x17,
};
// Transfer status 0, and status 1 after an error.
enum : uint8_t { kIdle = 0, kBusy = 1, kComplete = 2, kError = 3 };
enum : uint8_t { kNackTimeout = 0, kBusNotFree = 1, kArbitration = 2, kReadIncomplete = 3,
                 kWriteIncomplete = 4 };

constexpr uint8_t kPartNumber = 0x0C;
constexpr std::size_t kVersionSize = 3;
constexpr std::size_t kConfigSize = 14;
constexpr std::size_t kStatusSize = 7;
constexpr std::size_t kResponseData = 61;  // data bytes a read response carries
constexpr std::size_t kMaxWrite = 61;      // data bytes of a write request
constexpr std::size_t kMaxTarget = 16;     // bytes written before the repeated start
constexpr std::size_t kMaxRead = 512;
constexpr uint32_t kStandardMode = 100000;  // Hz
constexpr int kMaxStatusPolls = 1000;  // beside the time budget: a clock that stands still ends too

class Cp2112Protocol final : public BridgeProtocol {
 public:
  Cp2112Protocol(HidPort& port, const ProtocolTiming& timing)
      : port_(port), x_(port, timing, "CP2112") {}

  BridgeOutcome configure() override {
    std::array<uint8_t, kVersionSize> version{kVersion};
    const int v = port_.get_feature(version);
    if (v < 0) return {kStatusIoError, "CP2112: cannot read its version: " + port_.error(), true};
    if (v != static_cast<int>(kVersionSize) || version[0] != kVersion)
      return x_.bad_response("answered the version request with another report", describe(version, v));
    if (version[1] != kPartNumber)
      return x_.bad_response("reports part number " + report_head(std::span(version).subspan(1), 1) +
                             ", not a CP2112 (0C)");

    std::array<uint8_t, kConfigSize> config{kSmbusConfig};
    const int c = port_.get_feature(config);
    if (c < 0) return {kStatusIoError, "CP2112: cannot read its SMBus configuration: " + port_.error(), true};
    if (c != static_cast<int>(kConfigSize) || config[0] != kSmbusConfig)
      return x_.bad_response("answered the SMBus configuration request with another report", describe(config, c));
    std::array<uint8_t, kConfigSize> wanted = config;
    // Clock speed (big-endian Hz), auto send read off (the read data comes
    // when asked for), SCL low timeout on (a held bus ends in an error, not a
    // hang), one retry (0 would retry an unanswered address for ever).
    wanted[1] = kStandardMode >> 24;
    wanted[2] = (kStandardMode >> 16) & 0xFF;
    wanted[3] = (kStandardMode >> 8) & 0xFF;
    wanted[4] = kStandardMode & 0xFF;
    wanted[6] = 0;
    wanted[11] = 1;
    if (wanted[12] == 0 && wanted[13] == 0) wanted[13] = 1;
    if (wanted != config && port_.send_feature(wanted) < 0)
      return {kStatusIoError, "CP2112: cannot set its SMBus configuration: " + port_.error(), true};
    cancel();
    x_.drain();
    return {};
  }

  BridgeOutcome write(uint8_t address7, std::span<const uint8_t> bytes) override {
    if (bytes.empty() || bytes.size() > kMaxWrite) return {kStatusUnsupported, "", false};
    std::array<uint8_t, 3 + kMaxWrite> r = {kWriteRequest, static_cast<uint8_t>(address7 << 1),
                                            static_cast<uint8_t>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 3);
    // One outcome for the whole transfer, filled in where it fails: a
    // transfer that goes well builds, moves and frees no message.
    BridgeOutcome out;
    x_.begin();
    std::size_t received = 0;
    if (x_.send(std::span(r).first(3 + bytes.size()), out) && completed(received, out)) x_.end(out);
    settle(out);
    return out;
  }

  BridgeOutcome write_read(uint8_t address7, std::span<const uint8_t> bytes,
                           std::span<uint8_t> into) override {
    if (bytes.empty() || bytes.size() > kMaxTarget || into.empty() || into.size() > kMaxRead)
      return {kStatusUnsupported, "", false};
    const auto n = static_cast<uint16_t>(into.size());
    std::array<uint8_t, 5 + kMaxTarget> r = {kWriteReadRequest, static_cast<uint8_t>(address7 << 1),
                                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n),
                                             static_cast<uint8_t>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 5);
    BridgeOutcome out;
    x_.begin();
    std::size_t received = 0;
    if (x_.send(std::span(r).first(5 + bytes.size()), out) && completed(received, out) &&
        read_all(received, into.size(), out) && fetch(into, out))
      x_.end(out);
    settle(out);
    return out;
  }

  std::size_t max_write() const override { return kMaxWrite; }
  std::size_t max_read() const override { return kMaxRead; }

 private:
  static std::string describe(std::span<const uint8_t> report, int size) {
    return size <= 0 ? "nothing" : std::to_string(size) + " bytes (" + report_head(report, size) + ")";
  }

  // Asks for the transfer status until the transfer is no longer busy. False,
  // with `out` set, when it ended otherwise than complete.
  bool completed(std::size_t& received, BridgeOutcome& out) {
    std::optional<std::chrono::steady_clock::time_point> deadline;  // from the first busy answer
    const uint8_t request[] = {kStatusRequest, 0x01};
    for (int poll = 0; poll < kMaxStatusPolls; ++poll) {
      if (!x_.send(request, out)) return false;
      std::array<uint8_t, 64> a{};
      int size = 0;
      if (!x_.receive(a, size, "transfer status", out)) return false;
      if (a[0] != kStatusResponse)
        return fail(out, x_.bad_response("answered a transfer status request with another report", describe(a, size)));
      if (size < static_cast<int>(kStatusSize))
        return fail(out, x_.bad_response("sent a short transfer status",
                                         std::to_string(size) + " bytes, " + std::to_string(kStatusSize) +
                                             " expected"));
      switch (a[1]) {
        case kComplete:
          received = static_cast<std::size_t>(a[5] << 8 | a[6]);
          return true;
        case kError:
          switch (a[2]) {
            case kNackTimeout: return fail(out, {kStatusNack, "", false});
            case kBusNotFree: return fail(out, {kStatusBusTimeout, "", false});
            case kArbitration: return fail(out, {kStatusArbitrationLost, "", false});
            case kReadIncomplete:
            case kWriteIncomplete: return fail(out, {kStatusIncomplete, "", false});
            default: return fail(out, x_.bad_response("reports an error of unknown cause", describe(a, size)));
          }
        case kBusy:
          if (!deadline) deadline = x_.now() + x_.timing().transfer_budget;
          else if (x_.now() >= *deadline) return fail(out, {kStatusNeverCompleted, "", false});
          break;
        case kIdle:
          return fail(out, x_.bad_response("reports no transfer in progress after a request", describe(a, size)));
        default:
          return fail(out, x_.bad_response("reports an unknown transfer status", describe(a, size)));
      }
    }
    return fail(out, {kStatusNeverCompleted, "", false});
  }

  // The status said how many bytes were read: all that were asked for?
  bool read_all(std::size_t received, std::size_t asked, BridgeOutcome& out) const {
    if (received == asked) return true;
    return fail(out, x_.bad_response("reports another number of bytes read than asked for",
                                     std::to_string(received) + " read, " + std::to_string(asked) + " asked for"));
  }

  // The bytes read, in as many read responses as they need. False, with
  // `out` set, when an answer did not fit.
  bool fetch(std::span<uint8_t> into, BridgeOutcome& out) {
    std::size_t got = 0;
    while (got < into.size()) {
      const auto left = static_cast<uint16_t>(into.size() - got);
      const uint8_t request[] = {kReadForceSend, static_cast<uint8_t>(left >> 8),
                                 static_cast<uint8_t>(left)};
      if (!x_.send(request, out)) return false;
      std::array<uint8_t, 64> a{};
      int size = 0;
      if (!x_.receive(a, size, "read response", out)) return false;
      if (a[0] != kReadResponse)
        return fail(out, x_.bad_response("answered a read request with another report", describe(a, size)));
      if (size < 3) return fail(out, x_.bad_response("sent a short read response", std::to_string(size) + " bytes"));
      if (a[1] != kComplete && a[1] != kBusy)
        return fail(out, x_.bad_response("sent a read response with an unknown status", describe(a, size)));
      const std::size_t n = a[2];
      if (n == 0 || n > kResponseData || n > left || 3 + n > static_cast<std::size_t>(size))
        return fail(out, x_.bad_response("sent a read response whose length does not fit",
                                         std::to_string(n) + " bytes counted, " + std::to_string(size - 3) +
                                             " carried, " + std::to_string(left) + " outstanding"));
      std::copy_n(a.begin() + 3, n, into.begin() + static_cast<std::ptrdiff_t>(got));
      got += n;
    }
    return true;
  }

  static bool fail(BridgeOutcome& out, BridgeOutcome why) {
    out = std::move(why);
    return false;
  }

  // After a failure the bridge may be mid-transfer or hold answers meant for
  // the abandoned request: cancel, and drop what is queued.
  void settle(const BridgeOutcome& out) {
    if (out.status != 0 && out.status != kStatusNack && !out.port_failed) {
      cancel();
      x_.drain();
      x_.abandoned();
    }
  }

  void cancel() {
    const uint8_t request[] = {kCancel, 0x01};
    BridgeOutcome ignored;
    x_.send(request, ignored);
  }

  HidPort& port_;
  ReportExchange x_;
};

}  // namespace

std::unique_ptr<BridgeProtocol> make_cp2112_protocol(HidPort& port, const ProtocolTiming& timing) {
  return std::make_unique<Cp2112Protocol>(port, timing);
}

}  // namespace qlm::hid
