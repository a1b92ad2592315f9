#pragma once
// An emulated MCP2221 USB-to-I2C bridge, as its datasheet describes the
// 64-byte command and response reports (no report ids): status/set
// parameters (with cancel and the clock divider), I2C write, write without
// stop, write with repeated start, read, read with repeated start, and get
// I2C data. Transfers run at once on the ChipBus; their outcome shows in the
// engine state of the status report and of get I2C data.
#include "bridge_model.h"
#include "chip_bus.h"

namespace qlm::emu {

class Mcp2221Model final : public BridgeModel {
 public:
  explicit Mcp2221Model(ChipBus& bus);

  const HidIdentity& identity() const override { return identity_; }
  std::vector<Report> output(std::span<const uint8_t> report) override;
  std::optional<Report> get_feature(uint8_t) override { return std::nullopt; }
  bool set_feature(std::span<const uint8_t>) override { return false; }

  uint8_t clock_divider() const;

 private:
  Report status(std::span<const uint8_t> command);
  Report write(std::span<const uint8_t> command);
  Report read(std::span<const uint8_t> command);
  Report get_data();
  void finish(const BusResult& r, std::size_t requested);
  Report spoil(Report answer);
  Report last_data_answer_;  // for kReplayed

  ChipBus& bus_;
  HidIdentity identity_;
  mutable std::mutex mutex_;
  uint8_t state_ = 0;      // the I2C engine state the reports show
  bool address_nack_ = false;
  bool stuck_ = false;     // a transfer that never completes
  uint16_t requested_ = 0;
  uint16_t transferred_ = 0;
  uint8_t address8_ = 0;
  uint8_t divider_ = 117;  // 100 kHz at power-on
  std::vector<uint8_t> read_data_;
  std::size_t delivered_ = 0;
  bool read_pending_ = false;
};

}  // namespace qlm::emu
