/*
 * Plays the bridge as a small state machine driven by output reports. A transfer request runs the
 * whole bus transfer in start(), which leaves the outcome in the status bytes and the received
 * bytes in a queue; the host then polls with status requests and collects the data with forced
 * reads. Answers are built as a healthy bridge would give them and pass through spoil() last,
 * where an injected bridge fault alters them. output() holds the mutex throughout, so the private
 * helpers rely on it and must not lock it again.
 */
#include "cp2112_model.h"

#include <algorithm>

namespace qlm::emu {

namespace {

// Report ids (AN495).
enum : uint8_t {
  kGpioConfig = 0x02,
  kGpioGet = 0x03,
  kGpioSet = 0x04,
  kVersion = 0x05,
  kSmbusConfig = 0x06,
  kReadRequest = 0x10,
  kWriteReadRequest = 0x11,
  kReadForceSend = 0x12,
  kReadResponse = 0x13,
  kWriteRequest = 0x14,
  kStatusRequest = 0x15,
  kStatusResponse = 0x16,
  kCancel = 0x17,
  kLockByte = 0x20,
};

// Transfer status 0 and the error causes of status 1.
enum : uint8_t { kIdle = 0, kBusy = 1, kComplete = 2, kError = 3 };
// These go into status 1: kSucceeded beside kComplete, the other three beside kError.
enum : uint8_t { kNackTimeout = 0, kBusNotFree = 1, kArbitration = 2, kSucceeded = 5 };
// Status 1 while busy: data read in progress.
constexpr uint8_t kReading = 2;

// A 64-byte report less its id, status and count bytes.
constexpr std::size_t kReadResponseData = 61;  // data bytes in one read response
constexpr uint8_t kPartNumber = 0x0C;
constexpr uint8_t kDeviceVersion = 0x03;

// Sizes leave out the report id, so the 63 of a read response is a 64-byte report and the 6 of a
// status response is 7 bytes.
const ReportDeclaration kReports[] = {
    {ReportDeclaration::kFeature, kGpioConfig, 4},  {ReportDeclaration::kFeature, kGpioGet, 1},
    {ReportDeclaration::kFeature, kGpioSet, 2},     {ReportDeclaration::kFeature, kVersion, 2},
    {ReportDeclaration::kFeature, kSmbusConfig, 13},
    {ReportDeclaration::kOutput, kReadRequest, 3},  {ReportDeclaration::kOutput, kWriteReadRequest, 20},
    {ReportDeclaration::kOutput, kReadForceSend, 2}, {ReportDeclaration::kInput, kReadResponse, 63},
    {ReportDeclaration::kOutput, kWriteRequest, 63}, {ReportDeclaration::kOutput, kStatusRequest, 1},
    {ReportDeclaration::kInput, kStatusResponse, 6}, {ReportDeclaration::kOutput, kCancel, 1},
    {ReportDeclaration::kFeature, kLockByte, 1},
};

// Reads two bytes, high byte first, so 01 00 is 256. Callers check the report size before they
// call it.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

Cp2112Model::Cp2112Model(ChipBus& bus) : bus_(bus) {
  identity_.vendor = 0x10C4;
  identity_.product = 0xEA90;
  identity_.name = "CP2112 HID USB-to-SMBus Bridge";
  identity_.descriptor = vendor_descriptor(kReports);
  // Power-on configuration: 100 kHz, address 0x02, no auto send, no
  // timeouts, SCL low timeout off, retries unlimited.
  configuration_ = {kSmbusConfig, 0x00, 0x01, 0x86, 0xA0, 0x02, 0x00, 0, 0, 0, 0, 0x00, 0, 0};
}

Report Cp2112Model::smbus_configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

std::optional<Report> Cp2112Model::get_feature(uint8_t id) {
  std::lock_guard lock(mutex_);
  switch (id) {
    case kVersion: return Report{kVersion, kPartNumber, kDeviceVersion};
    case kSmbusConfig: return configuration_;
    case kLockByte: return Report{kLockByte, 0xFF};  // nothing programmed
    case kGpioConfig: return Report{kGpioConfig, 0x00, 0x00, 0x00, 0x00};
    case kGpioGet: return Report{kGpioGet, 0x00};
    default: return std::nullopt;
  }
}

bool Cp2112Model::set_feature(std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  if (report.empty()) return false;
  if (report[0] == kSmbusConfig) {
    // A short report is refused and a longer one is cut to the stored 14 bytes, so the
    // configuration always keeps its length and its report id in byte 0.
    if (report.size() < configuration_.size()) return false;
    configuration_.assign(report.begin(), report.begin() + configuration_.size());
    return true;
  }
  // GPIO settings are accepted but not kept; get_feature() goes on answering zeros for them.
  return report[0] == kGpioConfig || report[0] == kGpioSet;
}

// The address arrives in 8-bit form and is shifted for the bus, so 0x0A reaches chip 0x05. Results
// of the previous transfer are dropped first, including bytes the host never collected.
void Cp2112Model::start(int address8, std::span<const uint8_t> bytes, std::size_t read_length) {
  read_data_.clear();
  received_ = 0;
  retries_ = 0;
  const BusResult r = bus_.transfer(address8 >> 1, bytes, read_length);
  switch (r.outcome) {
    case BusOutcome::kDone:
      status0_ = kComplete;
      status1_ = kSucceeded;
      read_data_.assign(r.data.begin(), r.data.end());
      // This keeps the total received, while the queue shrinks as the host collects it.
      received_ = r.data.size();
      break;
    case BusOutcome::kNack: status0_ = kError; status1_ = kNackTimeout; break;
    case BusOutcome::kBusTimeout: status0_ = kError; status1_ = kBusNotFree; break;
    case BusOutcome::kArbitrationLost: status0_ = kError; status1_ = kArbitration; break;
    // The bridge stays busy with no data, and later transfer requests are ignored until a cancel.
    case BusOutcome::kNeverCompletes: status0_ = kBusy; status1_ = kReading; break;
  }
}

// Both counters go out high byte first: 300 received bytes end the report as 01 2C.
Report Cp2112Model::status_response() const {
  return {kStatusResponse, status0_, status1_, static_cast<uint8_t>(retries_ >> 8),
          static_cast<uint8_t>(retries_), static_cast<uint8_t>(received_ >> 8),
          static_cast<uint8_t>(received_)};
}

std::vector<Report> Cp2112Model::read_responses(std::size_t length) {
  Report r(64, 0);
  r[0] = kReadResponse;
  r[1] = status0_;
  // The smallest of what was asked, what fits and what is left. After a 100-byte read, forced
  // reads for 100 bytes give 61, then 39, then an answer with count 0.
  const std::size_t n = std::min({length, kReadResponseData, read_data_.size()});
  r[2] = static_cast<uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    r[3 + i] = read_data_.front();
    read_data_.pop_front();
  }
  return {r};
}

std::vector<Report> Cp2112Model::output(std::span<const uint8_t> report) {
  // Counted before the empty check, so an empty report counts too.
  count_output();
  if (report.empty()) return {};
  std::lock_guard lock(mutex_);
  const uint8_t id = report[0];
  const std::size_t size = report.size();
  std::vector<Report> answers;
  switch (id) {
    case kReadRequest:
      // Four bytes are the id, the address and a two-byte length. A request that is too short or
      // comes while busy is dropped without an answer; the host sees that only in the status.
      if (size >= 4 && status0_ != kBusy) start(report[1], {}, be16(&report[2]));
      break;
    case kWriteReadRequest:
      if (size >= 6 && status0_ != kBusy) {
        // The claimed count is limited to the bytes present, or subspan would run past the report.
        // A 6-byte report claiming 4 register bytes supplies 1.
        const std::size_t target = std::min<std::size_t>(report[4], size - 5);
        start(report[1], report.subspan(5, target), be16(&report[2]));
      }
      break;
    case kWriteRequest:
      if (size >= 4 && status0_ != kBusy) {
        const std::size_t n = std::min<std::size_t>(report[2], size - 3);
        start(report[1], report.subspan(3, n), 0);
      }
      break;
    case kStatusRequest:
      // While the bus hangs, each poll shows one more retry.
      if (status0_ == kBusy) ++retries_;
      answers.push_back(status_response());
      break;
    case kReadForceSend:
      if (size >= 3) answers = read_responses(be16(&report[1]));
      break;
    case kCancel:
      // A cancel is the one way out of busy, because start() is not reached in that state.
      status0_ = kIdle;
      status1_ = 0;
      read_data_.clear();
      received_ = 0;
      break;
    default:
      break;
  }
  return spoil(std::move(answers), id);
}

std::vector<Report> Cp2112Model::spoil(std::vector<Report> answers, uint8_t asked) {
  // Requests without an answer pass unchanged, so a bridge fault never undoes a transfer already
  // made on the bus.
  if (answers.empty()) return answers;
  switch (fault()) {
    case BridgeFault::kNone: break;
    case BridgeFault::kNoAnswer: answers.clear(); break;
    case BridgeFault::kShortAnswer:
      // A read response keeps its count but loses all its data.
      for (Report& r : answers) r.resize(3);
      break;
    case BridgeFault::kWrongReport:
      // A status request gets a read response and the other way round.
      for (Report& r : answers) {
        // The swapped report has the right length for its own id, so the id alone gives it away.
        r.assign(asked == kStatusRequest ? 64 : 7, 0);
        r[0] = asked == kStatusRequest ? kReadResponse : kStatusResponse;
        r[1] = kComplete;
      }
      break;
    case BridgeFault::kGarbled:
      // Byte 1 is the transfer status in both kinds of answer.
      for (Report& r : answers) r[1] = 0x7F;
      break;
    case BridgeFault::kWrongLength:
      // The count is byte 2 in a read response; in a status response byte 6 is the low half of the
      // received length.
      for (Report& r : answers)
        if (r[0] == kReadResponse) r[2] = static_cast<uint8_t>(r[2] + 1);
        else r[6] = static_cast<uint8_t>(r[6] + 1);
      break;
    case BridgeFault::kAnsweredTwice: {
      // The copy is needed because a vector must not be given its own range to insert.
      const std::vector<Report> once = answers;
      answers.insert(answers.end(), once.begin(), once.end());
      break;
    }
    case BridgeFault::kReplayed:
      if (asked == kReadForceSend) {
        // Copied before the insert moves the front. The first forced read has nothing to replay;
        // the second gives the first response and then its own.
        const Report now = answers.front();
        if (last_read_response_) answers.insert(answers.begin(), *last_read_response_);
        last_read_response_ = now;
      }
      break;
    case BridgeFault::kOneByteShort:
      // With count 4 the report becomes 6 bytes long instead of 7.
      for (Report& r : answers)
        if (r[0] == kReadResponse && r[2] > 0) r.resize(3 + r[2] - 1);
      break;
    case BridgeFault::kOneByteMore:
      for (Report& r : answers)
        if (r[0] == kReadResponse && r[2] > 0 && r[2] < kReadResponseData) {
          // The count is below 61 here, so the added byte falls at index 63 at the latest, inside
          // the report.
          r[3 + r[2]] = 0xEE;
          r[2] = static_cast<uint8_t>(r[2] + 1);
        }
      break;
    case BridgeFault::kNackStateOnly: break;  // the CP2112 has one place for it
  }
  return answers;
}

}  // namespace qlm::emu
