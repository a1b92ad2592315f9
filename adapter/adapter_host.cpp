/*
 * Turns byte-level requests into calls on one adapter control and hands back its status, 0 meaning
 * success. The first frmUSB() builds the host from the stored factory and keeps it until
 * unload_frmUSB(); a later call builds a new one from the same factory. The word wrappers split
 * and join a signed 16-bit word by arithmetic, and the block wrappers read into a fresh buffer
 * before copying out. No lock guards the two static slots.
 */
#include "adapter_host.h"

#include <cstdio>

#include "adapter_error.h"

namespace qlm {

namespace {

AdapterFactory& factory_slot() {
  static AdapterFactory factory;
  return factory;
}

std::unique_ptr<AdapterHost>& host_slot() {
  static std::unique_ptr<AdapterHost> host;
  return host;
}

}  // namespace

AdapterHost::AdapterHost(std::unique_ptr<AdapterControl> control) : control_(std::move(control)) {
  // The other methods dereference control_ unchecked and rely on this test. A factory that returns
  // null ends up here too.
  if (!control_) throw AdapterError("no adapter backend was chosen");
}

int16_t AdapterHost::OpenFirstFreeDevice() {
  int32_t count = 0;
  std::string names;
  control_->ListFreeDevices(1, count, names);
  if (count < 1) return 0;
  // "A,B" opens "A"; a list without a comma is one name and is used whole.
  const auto comma = names.find(',');
  const std::string name = comma == std::string::npos ? names : names.substr(0, comma);
  return control_->OpenDeviceByName(name) == 0 ? -1 : 0;
}

int16_t AdapterHost::CloseDevice() {
  control_->CloseDevices();
  return 0;
}

int32_t AdapterHost::WriteSMBusWord(uint8_t ySubCommand, uint8_t& yMSData, uint8_t& yLSData) {
  int32_t sign_part = 0;
  // The bytes 0x92 and 0x34 give 146 - 128 = 18, then 18 * 256 - 32768 + 52 = -28108, the signed
  // form of 0x9234. The sum thus fits int16_t before the cast.
  if (yMSData > 127) {
    yMSData = static_cast<uint8_t>(yMSData - 128);  // stays so in the caller's variable
    sign_part = -32768;
  }
  const auto word = static_cast<int16_t>(yMSData * 256 + sign_part + yLSData);
  const int16_t status = control_->SMBusWriteWord(ySubCommand, word, kSmbusTarget);
  if (status != 0) return status;
  // Asked only after the write returned 0; its status then becomes the result of the whole write.
  return control_->PostWriteStatus();
}

int32_t AdapterHost::I2CWrite(int16_t& /*iByte2*/, int16_t& iByte3, int16_t& iByte4,
                              int16_t& /*iByte5*/) {
  return control_->MiscCommand(kMiscByteWrite, 160, iByte3, iByte4);
}

int32_t AdapterHost::ReadSMBusWord(uint8_t ySubCommand, uint8_t& yMSData, uint8_t& yLSData) {
  int16_t word = 0;
  const int16_t status = control_->SMBusReadWord(ySubCommand, word, kSmbusTarget);
  if (status != 0) return status;
  int32_t value = word;
  const bool negative = value < 0;
  // Lifting a negative word to 0..32767 keeps the division from rounding toward zero on a negative
  // value. -28108 becomes 4660, so high is 18 and low 52; adding 128 gives back 146 (0x92).
  if (negative) value += 32768;
  int32_t high = value / 256;
  yLSData = static_cast<uint8_t>(value - high * 256);
  if (negative) high += 128;
  yMSData = static_cast<uint8_t>(high);
  return 0;
}

int32_t AdapterHost::ReadSMBusBlock(uint8_t ySubCmd, std::string& sResponse) {
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  // Cleared before the call, so a failing status leaves an empty response, not the previous one.
  sResponse.clear();
  int16_t length = 0;
  const int16_t status = control_->SMBusReadBlock(ySubCmd, buffer, length, kSmbusTarget);
  if (status != 0) return status;
  for (int i = 0; i < length; ++i) {
    // Tested against the buffer's present size because the control may have replaced it with a
    // shorter one. A zero or negative length skips the loop and succeeds with no text.
    if (static_cast<std::size_t>(i) >= buffer.size())
      throw AdapterError("SMBus block length " + std::to_string(length) +
                         " exceeds the buffer of " + std::to_string(buffer.size()) + " bytes");
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", buffer[i]);
    sResponse += hex;
  }
  return 0;
}

int32_t AdapterHost::ReadSMBusByteArray(uint8_t ySubCmd, std::span<uint8_t> yData, int16_t& iLen) {
  std::vector<uint8_t> buffer(kBlockBufferSize, 0);
  int16_t length = 0;
  const int16_t status = control_->SMBusReadBlock(ySubCmd, buffer, length, kSmbusTarget);
  if (status != 0) return status;
  // Set before the copy: when a check below raises, iLen already holds the full length and yData
  // the bytes that fitted. A nonzero status leaves both untouched.
  iLen = length;
  for (int i = 0; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= yData.size())
      throw AdapterError("SMBus block index " + std::to_string(i) +
                         " is outside the caller's array of " + std::to_string(yData.size()) +
                         " bytes");
    if (static_cast<std::size_t>(i) >= buffer.size())
      throw AdapterError("SMBus block length " + std::to_string(length) +
                         " exceeds the buffer of " + std::to_string(buffer.size()) + " bytes");
    yData[i] = buffer[i];
  }
  return 0;
}

int16_t AdapterHost::Set_LX5500_EEVccBit(int16_t& iIsTrue) {
  int16_t data = 0;
  return control_->MiscCommand(kMiscEepromSupply, iIsTrue, 0, data);
}

int32_t AdapterHost::WriteSMBusByteArray(uint8_t ySubCmd, std::vector<uint8_t>& yData, int16_t iLen) {
  return control_->SMBusWriteBlock(ySubCmd, yData, iLen, kSmbusTarget);
}

// A host that already exists keeps its control; the new factory counts from the next creation.
void set_adapter_factory(AdapterFactory factory) { factory_slot() = std::move(factory); }

AdapterHost& frmUSB() {
  auto& host = host_slot();
  if (!host) {
    auto& factory = factory_slot();
    if (!factory) throw AdapterError("no adapter backend was chosen");
    // If the factory or the constructor throws, the slot stays empty and the next call tries
    // again.
    host = std::make_unique<AdapterHost>(factory());
  }
  return *host;
}

// References obtained from frmUSB() or ZrLinkIO1() dangle after this.
void unload_frmUSB() { host_slot().reset(); }

bool frmUSB_exists() { return host_slot() != nullptr; }

}  // namespace qlm
