#pragma once
// The adapter host: the one program-wide owner of the adapter control
// instance ZrLinkIO1, and the wrappers built on it. It keeps no state of its
// own (no open flag, no name, no last status); every wrapper works on the
// control directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace qlm {

using AdapterFactory = std::function<std::unique_ptr<AdapterControl>()>;

class AdapterHost {
 public:
  explicit AdapterHost(std::unique_ptr<AdapterControl> control);

  AdapterControl& ZrLinkIO1() { return *control_; }

  // -1 (true) when an adapter was opened, 0 otherwise.
  int16_t OpenFirstFreeDevice();
  // The empty value: always 0.
  int16_t CloseDevice();
  int32_t WriteSMBusWord(uint8_t ySubCommand, uint8_t& yMSData, uint8_t& yLSData);
  int32_t I2CWrite(int16_t& iByte2, int16_t& iByte3, int16_t& iByte4, int16_t& iByte5);
  int32_t ReadSMBusWord(uint8_t ySubCommand, uint8_t& yMSData, uint8_t& yLSData);
  int32_t ReadSMBusBlock(uint8_t ySubCmd, std::string& sResponse);
  // Fills the caller's array, never resizes it; an index past its end raises.
  int32_t ReadSMBusByteArray(uint8_t ySubCmd, std::span<uint8_t> yData, int16_t& iLen);
  int16_t Set_LX5500_EEVccBit(int16_t& iIsTrue);
  int32_t WriteSMBusByteArray(uint8_t ySubCmd, std::vector<uint8_t>& yData, int16_t iLen);

 private:
  std::unique_ptr<AdapterControl> control_;
};

// Chooses the backend that the host creates its control from. Set once at
// start, before the first use of the host.
void set_adapter_factory(AdapterFactory factory);

// The program-wide host, created (with its control) on first use.
AdapterHost& frmUSB();
// Destroys the host, which releases the control; harmless when none exists.
void unload_frmUSB();
bool frmUSB_exists();

}  // namespace qlm
