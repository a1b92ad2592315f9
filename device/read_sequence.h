#pragma once
// The read sequence: 51 byte reads, register 0 to register 15 in a fixed
// order. No status stops it; a read that stores nothing leaves its transfer
// value as the previous read left it. Two transfer values: the low one takes
// every single register and the low register of each pair, the high one the
// high register of each pair. An error raised by the adapter ends the
// sequence where it happens and passes on. The bus is held for the whole
// sequence (bus_hold.h): another program's transfers come before or after it.
#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "adapter_control.h"
#include "bus_hold.h"
#include "reading.h"

namespace qlm {

struct ReadStep {
  int16_t register_byte;
  bool high;  // the read goes into the high transfer value (a pair's high register)
};

// The 51 steps in order.
std::span<const ReadStep, kReadsPerCycle> read_steps();

// Runs the sequence at `bus_address`; after each read, `on_read(step_index,
// step, low, high, status)` sees both transfer values as they are now and the
// read's status, so a caller can show each byte as it arrives.
template <typename OnRead>
Reading read_chip(AdapterControl& link, int16_t bus_address, OnRead&& on_read) {
  Reading reading;
  reading.bus_address = bus_address;
  int16_t low = 0, high = 0;
  const BusHold hold(link);
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i) {
    const ReadStep& step = steps[i];
    int16_t& into = step.high ? high : low;
    const int16_t status = link.MiscCommand(kMiscByteRead, bus_address, step.register_byte, into);
    reading.reads[i] = {step.register_byte, into, status};
    on_read(i, step, low, high, status);
  }
  reading.time = std::chrono::system_clock::now();
  return reading;
}

inline Reading read_chip(AdapterControl& link, int16_t bus_address) {
  return read_chip(link, bus_address, [](int, const ReadStep&, int16_t, int16_t, int16_t) {});
}

}  // namespace qlm
