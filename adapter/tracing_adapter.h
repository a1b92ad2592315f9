#pragma once
// A decorator that records every call into the wrapped control, one line per
// call as it returns, flushed at once:
//   MiscCommand code=2 address=2 register=16 data=5 -> 0
// Values are decimal, texts in double quotes, out and by-reference arguments as
// they are after the call; a raised error ends the line with "-> error: <message>"
// and is passed on unchanged.
#include <memory>
#include <iostream>
#include <ostream>

#include "adapter_control.h"

namespace qlm {

class TracingAdapter final : public AdapterControl {
 public:
  // `out` must outlive the decorator. A trace that can no longer be written
  // (disk full, ...) is said once on `warnings`; the calls go on.
  TracingAdapter(std::unique_ptr<AdapterControl> inner, std::ostream& out,
                 std::ostream& warnings = std::cerr);

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override;
  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override;
  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override;
  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override;
  int16_t OpenDeviceByName(const std::string& name) override;
  void CloseDevices() override;
  void ListFreeDevices(int32_t mode, int32_t& count, std::string& names) override;
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override;
  int16_t PostWriteStatus() override;

 private:
  template <typename Call, typename Head>
  auto traced(Call&& call, Head&& head) -> decltype(call());
  void line_written();

  std::unique_ptr<AdapterControl> inner_;
  std::ostream& out_;
  std::ostream& warnings_;
  bool warned_ = false;
};

// Double-quoted text with backslash, quote and control characters escaped, so
// that every call stays on one line.
std::string quoted_trace_text(const std::string& text);
// Upper-case hex of the first `length` bytes (clamped to what the array holds).
std::string trace_hex(const std::vector<uint8_t>& bytes, int length);

}  // namespace qlm
