/*
 * Answers adapter calls from public fields that a test sets beforehand, and logs them in `calls`
 * for the test to inspect afterwards. Each operation passes maybe_raise before it logs, so an
 * error raised by operation name leaves no entry. Failures chosen by status, register or call
 * number are logged.
 */
#include "fake_adapter.h"

#include "adapter_error.h"

namespace qlm::test {

void FakeAdapter::maybe_raise(const std::string& op) const {
  // The name must match exactly, and the error repeats on each such call until raise_in is
  // changed.
  if (raise_in && *raise_in == op)
    throw AdapterError(raise_text.empty() ? "fake adapter failed in " + op : raise_text);
}

int16_t FakeAdapter::SMBusWriteWord(int16_t command, int16_t word, int16_t target) {
  maybe_raise("SMBusWriteWord");
  calls.push_back({"SMBusWriteWord", command, target, 0, word});
  return word_status;
}

int16_t FakeAdapter::SMBusReadWord(int16_t command, int16_t& word, int16_t target) {
  maybe_raise("SMBusReadWord");
  // On failure the caller's word is kept, and that old value is what gets logged.
  if (word_status == 0) word = word_value;
  calls.push_back({"SMBusReadWord", command, target, 0, word});
  return word_status;
}

int16_t FakeAdapter::SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes,
                                     int16_t length, int16_t target) {
  maybe_raise("SMBusWriteBlock");
  // The reg slot holds the stated length and the data slot the real byte count, so a test can
  // compare them.
  calls.push_back({"SMBusWriteBlock", command, target, length, static_cast<int16_t>(bytes.size())});
  return block_status;
}

int16_t FakeAdapter::SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                                    int16_t target) {
  maybe_raise("SMBusReadBlock");
  calls.push_back({"SMBusReadBlock", command, target, 0, static_cast<int16_t>(buffer.size())});
  if (block_status != 0) return block_status;
  if (replace_buffer) buffer = *replace_buffer;
  // Copying stops at the shorter of the two, but the reported length ignores this: a block of 40
  // in a buffer of 32 copies 32 and reports 40.
  for (std::size_t i = 0; i < block.size() && i < buffer.size(); ++i) buffer[i] = block[i];
  length = block_length ? *block_length : static_cast<int16_t>(block.size());
  return 0;
}

int16_t FakeAdapter::OpenDeviceByName(const std::string& name) {
  maybe_raise("OpenDeviceByName");
  // The name is part of the logged operation, so calls_of("OpenDeviceByName") finds nothing.
  calls.push_back({"OpenDeviceByName:" + name});
  return open_status;
}

void FakeAdapter::CloseDevices() {
  maybe_raise("CloseDevices");
  calls.push_back({"CloseDevices"});
}

void FakeAdapter::ListFreeDevices(int32_t mode, int32_t& count, std::string& names) {
  maybe_raise("ListFreeDevices");
  calls.push_back({"ListFreeDevices", mode});
  count = free_count;
  names = free_names;
}

int16_t FakeAdapter::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  // Counted before anything can throw, and for every code, so the first call is number 1.
  ++misc_calls;
  maybe_raise("MiscCommand");
  if (raise_at_misc && misc_calls == *raise_at_misc) {
    calls.push_back({"MiscCommand", code, address, reg, data});
    throw AdapterError(raise_text.empty()
                           ? "fake adapter failed at call " + std::to_string(misc_calls)
                           : raise_text);
  }
  // Checked before transfer_status, and for reads only.
  if (code == kMiscByteRead && failing_registers.count(reg)) {
    calls.push_back({"MiscCommand", code, address, reg, data});
    return failing_status;
  }
  // Writes never change `registers`; a later read still gives the scripted value.
  if (transfer_status == 0 && code == kMiscByteRead) {
    auto it = registers.find(reg);
    data = it == registers.end() ? 0 : it->second;
  }
  calls.push_back({"MiscCommand", code, address, reg, data});
  return code == kMiscEepromSupply ? 0 : transfer_status;
}

int16_t FakeAdapter::PostWriteStatus() {
  maybe_raise("PostWriteStatus");
  calls.push_back({"PostWriteStatus"});
  return post_write_status;
}

std::vector<Call> FakeAdapter::calls_of(const std::string& op) const {
  std::vector<Call> result;
  for (const Call& c : calls)
    if (c.op == op) result.push_back(c);
  return result;
}

std::vector<int16_t> FakeAdapter::reads_at(int16_t address) const {
  std::vector<int16_t> result;
  // Failed reads are included if they were logged.
  for (const Call& c : calls)
    if (c.op == "MiscCommand" && c.code == kMiscByteRead && c.address == address)
      result.push_back(c.reg);
  return result;
}

}  // namespace qlm::test
