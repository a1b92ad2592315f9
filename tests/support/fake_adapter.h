#pragma once
// A scripted adapter control for tests: records every call, answers byte reads
// from a register file (or a script), and can raise an error at the n-th call.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace qlm::test {

struct Call {
  std::string op;  // operation name
  int32_t code = 0;
  int16_t address = 0;
  int16_t reg = 0;
  int16_t data = 0;  // data as passed in (after the call for reads)
  bool operator==(const Call&) const = default;
};

class FakeAdapter : public AdapterControl {
 public:
  // Byte-read answers by register byte; absent registers read 0.
  std::map<int16_t, int16_t> registers;
  // Status returned by MiscCommand byte transfers; non-zero: data left alone.
  int16_t transfer_status = 0;
  // Raise AdapterError at this MiscCommand call (1-based), if set.
  std::optional<int> raise_at_misc;
  // Byte reads of these register bytes return `failing_status` and store nothing.
  std::set<int16_t> failing_registers;
  int16_t failing_status = 5;
  // Raise AdapterError on every call of this operation ("ListFreeDevices", ...), if set.
  std::optional<std::string> raise_in;
  // Message of every raised error; empty: one that names the call.
  std::string raise_text;
  // Listing and open behaviour.
  int32_t free_count = 1;
  std::string free_names = "Fake adapter";
  int16_t open_status = 0;

  // Word and block behaviour.
  int16_t word_status = 0;
  int16_t word_value = 0;
  int16_t post_write_status = 0;
  int16_t block_status = 0;
  std::vector<uint8_t> block;          // what SMBusReadBlock returns
  std::optional<int16_t> block_length;  // length reported (default: block.size())
  std::optional<std::vector<uint8_t>> replace_buffer;  // replaces the caller's buffer whole

  std::vector<Call> calls;
  int misc_calls = 0;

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

  // Calls of one operation, in order.
  std::vector<Call> calls_of(const std::string& op) const;
  // Register bytes of the byte reads (code 2) at `address`, in order.
  std::vector<int16_t> reads_at(int16_t address) const;

 private:
  void maybe_raise(const std::string& op) const;
};

}  // namespace qlm::test
