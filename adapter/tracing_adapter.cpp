/*
 * Passes each adapter call to the wrapped control and writes one text line about it once it has
 * ended, with the arguments and the status or error. The methods differ only in the call and in
 * the function that builds the start of the line; `traced` joins the two and handles errors. If
 * the output stream fails, a single warning goes to the other stream, and the calls themselves
 * carry on.
 */
#include "tracing_adapter.h"

#include <cstdio>
#include <exception>
#include <string>

namespace qlm {

// Keeps a name on one line and its end recognisable: a newline becomes \x0A, and quotes and
// backslashes get a backslash in front. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
// readable.
std::string quoted_trace_text(const std::string& text) {
  std::string result = "\"";
  // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and be
  // taken for control characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      result += '\\';
      result += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Room for the backslash, the x, two digits and the terminating zero.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      result += escaped;
    } else {
      result += static_cast<char>(c);
    }
  }
  result += '"';
  return result;
}

// Writes two digits a byte without separators, so 0x0A and 0xFF give "0AFF". The length is clamped
// to the vector, and a negative one gives an empty string.
std::string trace_hex(const std::vector<uint8_t>& bytes, int length) {
  std::string hex;
  const std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(length, bytes.size());
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    hex += pair;
  }
  return hex;
}

// The two streams are only referred to and must outlive the adapter, which owns `inner`.
TracingAdapter::TracingAdapter(std::unique_ptr<AdapterControl> inner, std::ostream& out,
                               std::ostream& warnings)
    : inner_(std::move(inner)), out_(out), warnings_(warnings) {}

// Runs one call, then writes "<head> -> <status>" or "<head> -> error: <message>".
// `head` is built after the call so that out arguments show their new values.
template <typename Call, typename Head>
auto TracingAdapter::traced(Call&& call, Head&& head) -> decltype(call()) {
  try {
    if constexpr (std::is_void_v<decltype(call())>) {
      call();  // no caller takes a result of these: no arrow part
      // std::endl flushes, so the line is handed on before the next call starts, and a failed
      // write shows in the stream's state when line_written looks.
      out_ << head() << std::endl;
      line_written();
    } else {
      auto status = call();
      out_ << head() << " -> " << status << std::endl;
      line_written();
      return status;
    }
  } catch (const std::exception& error) {
    // The arguments are shown as the failed call left them. An exception not derived from
    // std::exception passes through without a line.
    out_ << head() << " -> error: " << error.what() << std::endl;
    line_written();
    throw;
  }
}

// A failed stream stays failed and ignores further output, so warned_ is what limits this to one
// message.
void TracingAdapter::line_written() {
  if (out_ || warned_) return;
  warned_ = true;
  warnings_ << "qlm6610-panel: the trace can no longer be written; it stops here" << std::endl;
}


int16_t TracingAdapter::SMBusWriteWord(int16_t command, int16_t word, int16_t target) {
  return traced(
      [&] { return inner_->SMBusWriteWord(command, word, target); },
      [&] {
        return "SMBusWriteWord command=" + std::to_string(command) + " word=" +
               std::to_string(word) + " target=" + std::to_string(target);
      });
}

// `word` is signed, so the bit pattern 0xFFFF appears in the trace as -1.
int16_t TracingAdapter::SMBusReadWord(int16_t command, int16_t& word, int16_t target) {
  return traced(
      [&] { return inner_->SMBusReadWord(command, word, target); },
      [&] {
        return "SMBusReadWord command=" + std::to_string(command) + " word=" +
               std::to_string(word) + " target=" + std::to_string(target);
      });
}

// `length` is printed as given, while the bytes stop at the end of the vector; the two can differ.
int16_t TracingAdapter::SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes,
                                        int16_t length, int16_t target) {
  return traced(
      [&] { return inner_->SMBusWriteBlock(command, bytes, length, target); },
      [&] {
        return "SMBusWriteBlock command=" + std::to_string(command) + " length=" +
               std::to_string(length) + " target=" + std::to_string(target) +
               " bytes=" + trace_hex(bytes, length);
      });
}

// `length` and `buffer` are read after the call, so the line shows what the adapter returned.
int16_t TracingAdapter::SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer,
                                       int16_t& length, int16_t target) {
  return traced(
      [&] { return inner_->SMBusReadBlock(command, buffer, length, target); },
      [&] {
        return "SMBusReadBlock command=" + std::to_string(command) + " length=" +
               std::to_string(length) + " target=" + std::to_string(target) +
               " bytes=" + trace_hex(buffer, length);
      });
}

int16_t TracingAdapter::OpenDeviceByName(const std::string& name) {
  return traced(
      [&] { return inner_->OpenDeviceByName(name); },
      [&] { return "OpenDeviceByName name=" + quoted_trace_text(name); });
}

void TracingAdapter::CloseDevices() {
  traced(
      [&] { inner_->CloseDevices(); }, [] { return std::string("CloseDevices"); });
}

// The names are quoted because they may contain spaces, which also separate the fields of a line.
void TracingAdapter::ListFreeDevices(int32_t mode, int32_t& count, std::string& names) {
  traced(
      [&] { inner_->ListFreeDevices(mode, count, names); },
      [&] {
        return "ListFreeDevices mode=" + std::to_string(mode) + " count=" + std::to_string(count) +
               " names=" + quoted_trace_text(names);
      });
}

// `data` is printed after the call: for a read it is the value that came back, for a write
// normally the one sent.
int16_t TracingAdapter::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  return traced(
      [&] { return inner_->MiscCommand(code, address, reg, data); },
      [&] {
        return "MiscCommand code=" + std::to_string(code) + " address=" + std::to_string(address) +
               " register=" + std::to_string(reg) + " data=" + std::to_string(data);
      });
}

int16_t TracingAdapter::PostWriteStatus() {
  return traced(
      [&] { return inner_->PostWriteStatus(); }, [] { return std::string("PostWriteStatus"); });
}

}  // namespace qlm
