#pragma once
// An emulated CP2112 HID-to-SMBus bridge, as the maker's application note
// AN495 describes its reports: SMBus configuration and version features,
// read, write-read and write requests, transfer status, forced read responses
// and cancel. Transfers run at once on the ChipBus; a bus that never
// completes keeps the bridge busy until a cancel.
#include <optional>
#include <deque>

#include "bridge_model.h"
#include "chip_bus.h"

namespace qlm::emu {

class Cp2112Model final : public BridgeModel {
 public:
  explicit Cp2112Model(ChipBus& bus);

  const HidIdentity& identity() const override { return identity_; }
  std::vector<Report> output(std::span<const uint8_t> report) override;
  std::optional<Report> get_feature(uint8_t id) override;
  bool set_feature(std::span<const uint8_t> report) override;

  // The SMBus configuration feature report as the host last set it.
  Report smbus_configuration() const;

 private:
  Report status_response() const;
  std::vector<Report> read_responses(std::size_t length);
  void start(int address8, std::span<const uint8_t> bytes, std::size_t read_length);
  std::vector<Report> spoil(std::vector<Report> answers, uint8_t asked);
  std::optional<Report> last_read_response_;  // for kReplayed

  ChipBus& bus_;
  HidIdentity identity_;
  mutable std::mutex mutex_;
  uint8_t status0_ = 0;  // 0 idle, 1 busy, 2 complete, 3 complete with error
  uint8_t status1_ = 0;
  uint16_t retries_ = 0;
  std::size_t received_ = 0;
  std::deque<uint8_t> read_data_;
  Report configuration_;
};

}  // namespace qlm::emu
