/*
 * Answers each command with one 64-byte report that echoes the command in byte 0. A read or write
 * runs to its end on the bus while its command is handled, yet its answer says only that it was
 * accepted; the outcome shows later, in the status report or, for a read, in the get data answers.
 * The engine state, the stuck flag and the pending-read flag carry it from one command to the
 * next. output() holds the mutex for all helpers, and duplicates or replays whole answers itself
 * after spoil() has altered single bytes.
 */
#include "mcp2221_model.h"

#include <algorithm>
#include <utility>

namespace qlm::emu {

namespace {

enum : uint8_t {
  kStatusSetParameters = 0x10,
  kGetData = 0x40,
  kWrite = 0x90,
  kRead = 0x91,
  kWriteRepeatedStart = 0x92,
  kReadRepeatedStart = 0x93,
  kWriteNoStop = 0x94,
};
// Sent in bytes 2 and 3 of the status command, so one report can carry both.
enum : uint8_t { kCancelTransfer = 0x10, kSetSpeed = 0x20 };
// Response byte 1.
enum : uint8_t { kDone = 0x00, kEngineBusy = 0x01, kReadError = 0x41 };
// Engine states.
enum : uint8_t {
  kIdle = 0x00,
  kStartTimeout = 0x12,
  kAddressNack = 0x25,
  kWritingData = 0x42,
  kReadingData = 0x52,
  kReadComplete = 0x55,
};
constexpr uint8_t kAddressNackFlag = 0x40;  // byte 20 of the status report
// A 64-byte report less the command, result, state and count bytes.
constexpr std::size_t kChunk = 60;           // data bytes in one get I2C data answer
constexpr std::size_t kReportSize = 64;

const ReportDeclaration kReports[] = {
    {ReportDeclaration::kInput, 0, 64},
    {ReportDeclaration::kOutput, 0, 64},
};

}  // namespace

Mcp2221Model::Mcp2221Model(ChipBus& bus) : bus_(bus) {
  identity_.vendor = 0x04D8;
  identity_.product = 0x00DD;
  identity_.name = "MCP2221 USB-I2C/UART Combo";
  identity_.descriptor = vendor_descriptor(kReports);
}

uint8_t Mcp2221Model::clock_divider() const {
  std::lock_guard lock(mutex_);
  return divider_;
}

std::vector<Report> Mcp2221Model::output(std::span<const uint8_t> report) {
  count_output();
  // A hidraw client puts report id 0 in front of the command; over USB the
  // host stack strips it, over uhid it arrives: no command is 0.
  if (!report.empty() && report[0] == 0) report = report.subspan(1);
  if (report.empty()) return {};
  std::lock_guard lock(mutex_);
  Report answer;
  switch (report[0]) {
    case kStatusSetParameters: answer = status(report); break;
    // The three writes need no distinction: the chip's register pointer survives between
    // transfers, so a register number written without a stop is where the following read starts.
    case kWrite:
    case kWriteRepeatedStart:
    case kWriteNoStop: answer = write(report); break;
    case kRead:
    case kReadRepeatedStart: answer = read(report); break;
    case kGetData: answer = get_data(); break;
    default:
      answer.assign(kReportSize, 0);
      answer[0] = report[0];
      answer[1] = 0xFF;  // unsupported command
      break;
  }
  answer = spoil(std::move(answer));
  // The command has been carried out by now, so a lost answer does not mean a lost transfer.
  if (answer.empty()) return {};
  switch (fault()) {
    case BridgeFault::kAnsweredTwice: return {answer, answer};
    case BridgeFault::kReplayed:
      if (answer[0] == kGetData && answer[2] == kReadComplete) {
        // Stores this answer and takes out the previous one. The first data answer goes out alone,
        // the second behind a copy of the first.
        Report earlier = std::exchange(last_data_answer_, answer);
        if (!earlier.empty()) return {earlier, answer};
      }
      return {answer};
    default: return {answer};
  }
}

Report Mcp2221Model::status(std::span<const uint8_t> c) {
  Report r(kReportSize, 0);
  r[0] = kStatusSetParameters;
  r[1] = kDone;
  if (c.size() > 2 && c[2] == kCancelTransfer) {
    // Decided before the next lines reset the state. A transfer that already ended in a NACK still
    // counts as something to cancel.
    r[2] = state_ == kIdle && !stuck_ ? 0x11 : 0x10;  // already idle : marked for cancel
    state_ = kIdle;
    stuck_ = false;
    address_nack_ = false;
    read_pending_ = false;
    requested_ = transferred_ = 0;
  }
  if (c.size() > 4 && c[3] == kSetSpeed) {
    // The cancel above has cleared the flag by now, so a report that cancels and sets the speed
    // succeeds in both.
    if (stuck_) {
      r[3] = 0x21;  // not set: a transfer is in progress
    } else {
      divider_ = c[4];
      r[3] = kSetSpeed;
      r[4] = c[4];
    }
  }
  r[8] = state_;
  // Lengths go low byte first here: 300 is 2C 01.
  r[9] = static_cast<uint8_t>(requested_);
  r[10] = static_cast<uint8_t>(requested_ >> 8);
  r[11] = static_cast<uint8_t>(transferred_);
  r[12] = static_cast<uint8_t>(transferred_ >> 8);
  r[14] = divider_;
  r[16] = address8_;
  r[20] = address_nack_ ? kAddressNackFlag : 0;
  r[22] = 1;  // SCL high
  r[23] = 1;  // SDA high
  return r;
}

// Records how a transfer ended. When it never completes, only the flag is set, and the caller
// picks the state because a hung write and a hung read show different ones.
void Mcp2221Model::finish(const BusResult& r, std::size_t requested) {
  requested_ = static_cast<uint16_t>(requested);
  transferred_ = 0;
  address_nack_ = false;
  switch (r.outcome) {
    case BusOutcome::kDone:
      state_ = kIdle;
      transferred_ = static_cast<uint16_t>(requested);
      break;
    case BusOutcome::kNack:
      state_ = kAddressNack;
      address_nack_ = true;
      break;
    case BusOutcome::kBusTimeout:
    case BusOutcome::kArbitrationLost:  // the MCP2221 reports no lost arbitration of its own
      state_ = kStartTimeout;
      break;
    case BusOutcome::kNeverCompletes:
      stuck_ = true;
      break;
  }
}

Report Mcp2221Model::write(std::span<const uint8_t> c) {
  Report r(kReportSize, 0);
  r[0] = c[0];
  if (stuck_) {
    // A hung transfer blocks both reads and writes until a cancel; the command is refused before
    // it reaches the bus.
    r[1] = kEngineBusy;
    r[2] = state_;
    return r;
  }
  const std::size_t length = c.size() > 2 ? (c[1] | c[2] << 8) : 0;
  address8_ = c.size() > 3 ? c[3] : 0;
  // Limits the data to what the report holds after its 4 header bytes, so a declared 10 in a
  // 7-byte report sends 3.
  const std::size_t n = std::min(length, c.size() > 4 ? c.size() - 4 : 0);
  // A write drops read data not yet collected; get data then answers with the state alone.
  read_pending_ = false;
  const BusResult result = bus_.transfer(address8_ >> 1, c.subspan(std::min<std::size_t>(4, c.size()), n), 0);
  finish(result, length);
  if (stuck_) state_ = kWritingData;
  r[1] = kDone;
  return r;
}

Report Mcp2221Model::read(std::span<const uint8_t> c) {
  Report r(kReportSize, 0);
  r[0] = c[0];
  if (stuck_) {
    r[1] = kEngineBusy;
    r[2] = state_;
    return r;
  }
  const std::size_t length = c.size() > 2 ? (c[1] | c[2] << 8) : 0;
  address8_ = c.size() > 3 ? c[3] : 0;
  const BusResult result = bus_.transfer(address8_ >> 1, {}, length);
  finish(result, length);
  if (stuck_) state_ = kReadingData;
  // Set even when the read failed, so that the next get data reports the error.
  read_pending_ = true;
  read_data_ = result.data;
  delivered_ = 0;
  // Has to follow finish(), which marks a completed transfer as idle.
  if (result.outcome == BusOutcome::kDone) state_ = kReadComplete;
  r[1] = kDone;
  return r;
}

Report Mcp2221Model::get_data() {
  Report r(kReportSize, 0);
  r[0] = kGetData;
  if (!read_pending_) {
    r[1] = kDone;
    r[2] = state_;
    return r;
  }
  if (stuck_) {
    r[1] = kDone;
    r[2] = state_;  // still reading: no data yet
    return r;
  }
  if (state_ != kReadComplete) {
    r[1] = kReadError;
    r[2] = state_;
    r[3] = 127;
    // The read error is given once. Further get data commands answer as done, with the failed
    // state still in byte 2.
    read_pending_ = false;
    return r;
  }
  // A 130-byte read comes back as 60, 60 and 10 bytes, and the last piece returns the engine to
  // idle. A read of 0 bytes finishes with its first, empty answer.
  const std::size_t n = std::min(kChunk, read_data_.size() - delivered_);
  r[1] = kDone;
  r[2] = kReadComplete;
  r[3] = static_cast<uint8_t>(n);
  std::copy_n(read_data_.begin() + static_cast<std::ptrdiff_t>(delivered_), n, r.begin() + 4);
  delivered_ += n;
  if (delivered_ >= read_data_.size()) {
    read_pending_ = false;
    state_ = kIdle;
  }
  return r;
}

Report Mcp2221Model::spoil(Report answer) {
  switch (fault()) {
    case BridgeFault::kNone: break;
    case BridgeFault::kNoAnswer: answer.clear(); break;
    // Cuts a status report just before its state in byte 8, while a data answer keeps 4 data
    // bytes.
    case BridgeFault::kShortAnswer: answer.resize(8); break;
    // Flipping the lowest bit breaks the echo of the command: 0x90 comes back as 0x91.
    case BridgeFault::kWrongReport: answer[0] = static_cast<uint8_t>(answer[0] ^ 0x01); break;
    case BridgeFault::kGarbled: answer[1] = 0x7F; break;
    case BridgeFault::kWrongLength:
      // One more than the 60 bytes an answer can carry; answers without data are left alone.
      if (answer[0] == kGetData && answer[1] == kDone && answer[3] > 0) answer[3] = 61;
      break;
    case BridgeFault::kOneByteMore:
      if (answer[0] == kGetData && answer[1] == kDone && answer[3] > 0 && answer[3] < kChunk) {
        // With fewer than 60 bytes counted, the added one lands at index 63 at the latest.
        answer[4 + answer[3]] = 0xEE;
        answer[3] = static_cast<uint8_t>(answer[3] + 1);
      }
      break;
    case BridgeFault::kNackStateOnly:
      // The engine state in byte 8 still shows the NACK.
      if (answer[0] == kStatusSetParameters) answer[20] = static_cast<uint8_t>(answer[20] & ~kAddressNackFlag);
      break;
    case BridgeFault::kAnsweredTwice:
    case BridgeFault::kReplayed:
    case BridgeFault::kOneByteShort: break;  // whole reports; counted in output()
  }
  return answer;
}

}  // namespace qlm::emu
