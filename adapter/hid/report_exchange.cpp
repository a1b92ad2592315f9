/*
 * Carries reports between a bridge protocol and its port, and turns port failures, timeouts and
 * unfitting answers into outcomes with a message. A transfer is framed by begin() and end(); they
 * share the settled_ flag, which says whether the queue may hold stale answers and must be drained
 * first.
 */
#include "report_exchange.h"

#include <array>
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
  // Only a negative result counts as failure; the number of bytes written is not compared with the
  // report's size.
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

int ReportExchange::drain() {
  uint8_t scratch[65];
  // A timeout of 0 takes only what is already queued, and the limit ends the loop even if the
  // bridge keeps sending.
  int n = 0;
  while (n < kMaxDrained && port_.read(scratch, 0) > 0) ++n;
  return n;
}

void ReportExchange::begin() {
  if (!settled_) return;  // the last transfer ended by looking: nothing is queued
  drain();                // late answers to a transfer given up on
  // Stays false after a good end(), so the next begin() skips the drain; abandoned() or a surplus
  // answer sets it again.
  settled_ = false;
}

bool ReportExchange::end(BridgeOutcome& failure) {
  std::array<uint8_t, 65> extra{};
  const int size = port_.read(extra, 0);
  if (size <= 0) return true;
  const int more = drain();
  settled_ = true;
  failure = bad_response("sent more answers than asked for",
                         report_head(extra, size) + (more ? " and " + std::to_string(more) + " more" : ""));
  return false;
}

BridgeOutcome ReportExchange::bad_response(const std::string& condition, const std::string& evidence) const {
  // The kind is also returned on its own, without the evidence, so that occurrences with different
  // bytes can be recognised as the same problem.
  const std::string kind = bridge_ + " " + condition;
  return {kStatusBadResponse, evidence.empty() ? kind : kind + ": " + evidence, false, kind};
}

std::string report_head(std::span<const uint8_t> report, int size) {
  std::string text;
  // A size of 64 gives eight bytes and then " ...", a size of 2 just "00 10". The first byte has
  // no blank before it, which the MCP2221 code relies on when it cuts off the report id.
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
