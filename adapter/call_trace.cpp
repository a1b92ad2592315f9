/*
 * Formats a finished call as one line of text: trace_head writes the operation with its arguments,
 * and trace_line adds the outcome and the newline. trace_calls_to packs this into an observer that
 * passes the line to an output.
 */
#include "call_trace.h"

#include "printable_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qlm {

std::string trace_hex(const std::vector<uint8_t>& bytes, int length) {
  std::string hex;
  // A negative length must be caught before the conversion to size_t, where it would turn huge and
  // select the whole array. Length 5 over two bytes gives 2.
  const std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(length, bytes.size());
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    hex += pair;
  }
  return hex;
}

namespace {

using std::to_string;

// The line up to its arrow: the operation and its arguments.
std::string trace_head(const AdapterCall& c) {
  std::string head(operation_name(c.operation));
  switch (c.operation) {
    case AdapterOperation::kSMBusWriteWord:
    case AdapterOperation::kSMBusReadWord:
      head += " command=" + to_string(c.command) + " word=" + to_string(c.word) +
              " target=" + to_string(c.target);
      break;
    case AdapterOperation::kSMBusWriteBlock:
    case AdapterOperation::kSMBusReadBlock:
      // The length is printed as the record holds it, even when fewer bytes follow: length=5 can
      // stand beside bytes=0A1B.
      head += " command=" + to_string(c.command) + " length=" + to_string(c.length) +
              " target=" + to_string(c.target) + " bytes=" + trace_hex(c.bytes, c.length);
      break;
    case AdapterOperation::kOpenDeviceByName:
      head += " name=" + quoted_text(c.name);
      break;
    case AdapterOperation::kListFreeDevices:
      head += " mode=" + to_string(c.mode) + " count=" + to_string(c.count) +
              " names=" + quoted_text(c.names);
      break;
    case AdapterOperation::kMiscCommand:
      head += " code=" + to_string(c.code) + " address=" + to_string(c.address) +
              " register=" + to_string(c.reg) + " data=" + to_string(c.data);
      break;
    // No arguments, so the head is the bare name.
    case AdapterOperation::kCloseDevices:
    case AdapterOperation::kPostWriteStatus:
      break;
  }
  return head;
}

}  // namespace

std::string trace_line(const AdapterCall& call) {
  std::string line = trace_head(call);
  // The error is tested first and wins if a record holds both; with neither, the line has no
  // arrow.
  if (call.error)
    line += " -> error: " + *call.error;
  else if (call.status)
    line += " -> " + to_string(*call.status);
  line += '\n';
  return line;
}

CallObserver trace_calls_to(TextOutput& out) {
  return [&out](const AdapterCall& call) { out.write(trace_line(call)); };
}

}  // namespace qlm
