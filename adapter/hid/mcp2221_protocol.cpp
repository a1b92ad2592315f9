/*
 * Runs I2C writes and write-then-read transfers as pairs of fixed-size command and answer reports.
 * One helper sends each command and checks the answer's length and echoed code; above it, a
 * transfer is started and then polled until the engine is idle or the data has arrived. A transfer
 * that fails while the port still works is cancelled and the input queue drained before its
 * outcome is returned. The polling loops are bounded both by a time budget and by a count.
 */
#include "mcp2221_protocol.h"

#include <algorithm>
#include <array>
#include <optional>

#include "hid_status.h"
#include "report_exchange.h"

namespace qlm::hid {

namespace {

enum : uint8_t {
  // One code serves as status request, cancel and clock setting; the bytes after it choose which.
  kStatusSetParameters = 0x10,
  kGetData = 0x40,
  kWrite = 0x90,
  kReadRepeatedStart = 0x93,
  kWriteNoStop = 0x94,
};
// Cancel goes in byte 2 of the command, the clock request in byte 3. Byte 3 of the answer repeats
// kSetSpeed when the setting was taken and holds kSpeedNotSet when it was refused.
enum : uint8_t { kCancelTransfer = 0x10, kSetSpeed = 0x20, kSpeedNotSet = 0x21 };
// Byte 1 of an answer.
enum : uint8_t { kDone = 0x00, kEngineBusy = 0x01, kReadError = 0x41 };
// Engine states (byte 8 of the status report, byte 2 of get I2C data).
enum : uint8_t {
  kIdle = 0x00,
  kStartTimeout = 0x12,
  kAddressTimeout = 0x23,
  kAddressNack = 0x25,
  kDataTimeout = 0x44,
  kReadComplete = 0x55,
  kStopTimeout = 0x62,
};
constexpr uint8_t kAddressNackFlag = 0x40;  // byte 20 of the status report
constexpr std::size_t kReport = 64;
// A 64-byte report less four bytes of head: code, length low, length high and address in a
// command. Data in an answer also starts at byte 4.
constexpr std::size_t kMaxData = 60;        // data bytes in one command or answer
constexpr uint8_t kReadFailed = 127;        // byte 3 of get I2C data after an error
// 12 MHz / (divider + 3): 117 gives 100 kHz, standard mode.
constexpr uint8_t kStandardModeDivider = 117;
constexpr int kMaxPolls = 1000;  // beside the time budget: a clock that stands still ends too

using Answer = std::array<uint8_t, kReport>;

class Mcp2221Protocol final : public BridgeProtocol {
 public:
  Mcp2221Protocol(HidPort& port, const ProtocolTiming& timing) : x_(port, timing, "MCP2221") {}

  BridgeOutcome configure() override {
    // Reports still queued from earlier use would otherwise be taken for the answer to the first
    // command below.
    x_.drain();
    Answer a{};
    BridgeOutcome out = command({kStatusSetParameters}, a);
    if (out.status != 0) return out;
    if (a[8] != kIdle) cancel();  // a transfer left over by someone else
    // A refused setting is followed by a cancel and one more try, so the clock is requested at
    // most twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
      out = command({kStatusSetParameters, 0x00, 0x00, kSetSpeed, kStandardModeDivider}, a);
      if (out.status != 0) return out;
      if (a[3] == kSetSpeed) return {};
      if (a[3] != kSpeedNotSet)
        return x_.bad_response("answered the clock setting with an unknown code", report_head(a, kReport));
      cancel();
    }
    return x_.bad_response("keeps refusing the clock setting: a transfer is in progress");
  }

  BridgeOutcome write(uint8_t address7, std::span<const uint8_t> bytes) override {
    // Refused before anything is sent, so there is no transfer to cancel and settle() is not
    // needed.
    if (bytes.empty() || bytes.size() > kMaxData) return {kStatusUnsupported, "", false};
    x_.begin();
    BridgeOutcome out = start(kWrite, address7, bytes, bytes.size());
    if (out.status == 0) out = wait_until_idle();
    // Surplus answers are looked for only after a good transfer. end() can turn `out` into a
    // failure, which settle() then handles like the others.
    if (out.status == 0) x_.end(out);
    return settle(std::move(out));
  }

  BridgeOutcome write_read(uint8_t address7, std::span<const uint8_t> bytes,
                           std::span<uint8_t> into) override {
    if (bytes.empty() || bytes.size() > kMaxData || into.empty() || into.size() > kMaxData)
      return {kStatusUnsupported, "", false};
    x_.begin();
    BridgeOutcome out = start(kWriteNoStop, address7, bytes, bytes.size());
    // The write ends without a stop so that this read can follow with a repeated start. There is
    // no polling in between: if the engine refuses the read, start() asks for its state and
    // returns the reason.
    if (out.status == 0) out = start(kReadRepeatedStart, address7, {}, into.size());
    if (out.status == 0) out = fetch(into);
    if (out.status == 0) x_.end(out);
    return settle(std::move(out));
  }

  std::size_t max_write() const override { return kMaxData; }
  std::size_t max_read() const override { return kMaxData; }

 private:
  // Sends one command (report id 0 in front, padded to a whole report) and
  // takes its answer, which must echo the command code.
  BridgeOutcome command(std::initializer_list<uint8_t> head, Answer& a,
                        std::span<const uint8_t> tail = {}) {
    // One byte longer than a report, for the id at r[0]. The code lands in r[1], and four head
    // bytes with 60 data bytes end at r[64], the last element. The tail's size is not checked
    // here; the public methods limit it to kMaxData.
    std::array<uint8_t, kReport + 1> r{};
    std::copy(head.begin(), head.end(), r.begin() + 1);
    std::copy(tail.begin(), tail.end(), r.begin() + 1 + static_cast<std::ptrdiff_t>(head.size()));
    BridgeOutcome out;
    if (!x_.send(r, out)) return out;
    int size = 0;
    a.fill(0);
    if (!x_.receive(a, size, "answer", out)) return out;
    const uint8_t code = *head.begin();
    // Must come before the answer is used, as callers index it up to byte 20. In the message,
    // report_head(r, 2) gives "00 90" for a write, and cutting three characters leaves the code
    // "90".
    if (size < static_cast<int>(kReport))
      return x_.bad_response("answered a command with a short report",
                             "command " + report_head(r, 2).substr(3) + ", " + std::to_string(size) + " bytes (" +
                                 std::to_string(kReport) + " expected)");
    if (a[0] != code)
      return x_.bad_response("answered a command with the answer to another",
                             "command " + report_head(r, 2).substr(3) + ", answer for " + report_head(a, 1));
    return {};
  }

  BridgeOutcome start(uint8_t code, uint8_t address7, std::span<const uint8_t> bytes,
                      std::size_t length) {
    // `length` is separate from `bytes` because a read sends no data but still has to say how many
    // bytes it wants.
    Answer a{};
    const auto n = static_cast<uint16_t>(length);
    // The length goes low byte first and the address moves up one bit: writing 3 bytes to address
    // 0x50 gives the head 90 03 00 A0.
    BridgeOutcome out = command({code, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(address7 << 1)},
                                a, bytes);
    if (out.status != 0) return out;
    // This only says that the command was accepted; how the transfer went is learned from later
    // answers.
    if (a[1] == kDone) return {};
    if (a[1] != kEngineBusy) return x_.bad_response("answered a transfer with an unknown code", report_head(a, kReport));
    // Refused: the engine is still at a failed or unfinished transfer.
    const BridgeOutcome why = engine_state();
    // An engine that reports no failure of its own has still refused the command, so this must not
    // come back as success.
    return why.status != 0 ? why : BridgeOutcome{kStatusNeverCompleted, "", false};
  }

  // The engine's verdict from the status report: 0 idle, -1 still busy.
  BridgeOutcome engine_state(bool* busy = nullptr) {
    // A busy engine also gives status 0. Only the `busy` flag tells it from an idle one, so a
    // caller that passes null cannot see the difference.
    Answer a{};
    BridgeOutcome out = command({kStatusSetParameters}, a);
    if (out.status != 0) return out;
    if (a[1] != kDone) return x_.bad_response("answered a status request with an unknown code", report_head(a, kReport));
    // Tested before the state byte, so the flag alone is enough for a NACK, even when the state
    // reads idle.
    if (a[20] & kAddressNackFlag) return {kStatusNack, "", false};
    const BridgeOutcome verdict = state_outcome(a[8]);
    if (busy) *busy = verdict.status == 0 && a[8] != kIdle;
    return verdict;
  }

  static BridgeOutcome state_outcome(uint8_t state) {
    switch (state) {
      case kAddressNack: return {kStatusNack, "", false};
      case kStartTimeout:
      case kAddressTimeout:
      case kDataTimeout:
      case kStopTimeout: return {kStatusBusTimeout, "", false};
      // Idle, read complete and codes not listed here all count as no failure; callers look at the
      // state byte itself for more.
      default: return {};
    }
  }

  BridgeOutcome wait_until_idle() {
    const auto deadline = x_.now() + x_.timing().transfer_budget;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
      bool busy = false;
      const BridgeOutcome out = engine_state(&busy);
      if (out.status != 0 || !busy) return out;
      // Checked after the poll, so the state is asked at least once however small the budget is.
      if (x_.now() >= deadline) break;
    }
    return {kStatusNeverCompleted, "", false};
  }

  BridgeOutcome fetch(std::span<uint8_t> into) {
    std::optional<std::chrono::steady_clock::time_point> deadline;  // from the first answer without data
    std::size_t got = 0;
    for (int poll = 0; poll < kMaxPolls && got < into.size(); ++poll) {
      Answer a{};
      BridgeOutcome out = command({kGetData}, a);
      if (out.status != 0) return out;
      if (a[1] == kReadError) {
        const BridgeOutcome why = engine_state();
        if (why.status != 0) return why;
        // The status report had no failure to name, so the state byte of this answer is tried
        // next; "incomplete" remains when neither gives a cause.
        const BridgeOutcome from_state = state_outcome(a[2]);
        return from_state.status != 0 ? from_state : BridgeOutcome{kStatusIncomplete, "", false};
      }
      if (a[1] != kDone) return x_.bad_response("answered get I2C data with an unknown code", report_head(a, kReport));
      if (a[2] == kReadComplete) {
        const std::size_t n = a[3];
        // The limits keep the copy inside both the answer and `into`: with 10 bytes wanted and 6
        // received, at most 4 are accepted. Refusing 0 means that each accepted answer brings the
        // loop nearer its end.
        if (n == 0 || n > kMaxData || n > into.size() - got)
          return x_.bad_response("sent more bytes of I2C data than asked for",
                                 std::to_string(n) + " bytes, " + std::to_string(into.size() - got) +
                                     " outstanding");
        std::copy_n(a.begin() + 4, n, into.begin() + static_cast<std::ptrdiff_t>(got));
        got += n;
        continue;
      }
      if (const BridgeOutcome failed = state_outcome(a[2]); failed.status != 0) return failed;
      // Comes after the state check, so that a NACK or timeout is reported as such and not as
      // merely incomplete.
      if (a[3] == kReadFailed) return {kStatusIncomplete, "", false};
      // Set once and not moved when data arrives, so one budget covers all the waiting from then
      // on.
      if (!deadline) deadline = x_.now() + x_.timing().transfer_budget;  // no data yet
      else if (x_.now() >= *deadline) return {kStatusNeverCompleted, "", false};
    }
    return got == into.size() ? BridgeOutcome{} : BridgeOutcome{kStatusNeverCompleted, "", false};
  }

  BridgeOutcome settle(BridgeOutcome out) {
    // Every failed transfer leaves the engine holding the bus until cancelled.
    if (out.status != 0 && !out.port_failed) {
      cancel();
      x_.drain();
      x_.abandoned();
    }
    return out;
  }

  void cancel() {
    Answer a{};
    // The outcome is ignored: callers either have a failure to return already or go on to another
    // command whose outcome they check.
    command({kStatusSetParameters, 0x00, kCancelTransfer}, a);
  }

  ReportExchange x_;
};

}  // namespace

std::unique_ptr<BridgeProtocol> make_mcp2221_protocol(HidPort& port, const ProtocolTiming& timing) {
  return std::make_unique<Mcp2221Protocol>(port, timing);
}

}  // namespace qlm::hid
