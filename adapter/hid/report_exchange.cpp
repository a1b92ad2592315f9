#include "report_exchange.h"

#include <cstdio>

#include "hid_status.h"

namespace qlm::hid {

namespace {
constexpr int kMaxDrained = 64;  // hidraw queues at most 64 reports per reader
}  // namespace

ReportExchange::ReportExchange(HidPort& port, ProtocolTiming timing, std::string_view bridge)
    : port_(port), timing_(std::move(timing)), bridge_(bridge) {
  if (!timing_.clock) timing_.clock = [] { return std::chrono::steady_clock::now(); };
}

std::chrono::steady_clock::time_point ReportExchange::now() const { return timing_.clock(); }

bool ReportExchange::send(std::span<const uint8_t> report, BridgeOutcome& failure) {
  if (port_.write(report) >= 0) return true;
  failure = {kStatusIoError, bridge_ + ": cannot send a report: " + port_.error(), true};
  return false;
}

bool ReportExchange::receive(std::span<uint8_t> into, int& size, std::string_view awaited,
                             BridgeOutcome& failure) {
  size = port_.read(into, static_cast<int>(timing_.answer_timeout.count()));
  if (size > 0) return true;
  if (size < 0)
    failure = {kStatusIoError, bridge_ + ": cannot read its answer: " + port_.error(), true};
  else
    failure = {kStatusNoAnswer,
               bridge_ + " sent no " + std::string(awaited) + " within " +
                   std::to_string(timing_.answer_timeout.count()) + " ms",
               false};
  return false;
}

void ReportExchange::drain() {
  uint8_t scratch[65];
  for (int i = 0; i < kMaxDrained && port_.read(scratch, 0) > 0; ++i) {
  }
}

BridgeOutcome ReportExchange::bad_response(const std::string& what) const {
  return {kStatusBadResponse, bridge_ + " " + what, false};
}

std::string report_head(std::span<const uint8_t> report, int size) {
  std::string text;
  const int n = size < 8 ? size : 8;
  for (int i = 0; i < n && static_cast<std::size_t>(i) < report.size(); ++i) {
    char b[6];
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", report[i]);
    text += b;
  }
  if (size > n) text += " ...";
  return text;
}

}  // namespace qlm::hid
