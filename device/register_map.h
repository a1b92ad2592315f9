#pragma once
// The QLM6610's registers as the panel addresses them: the register byte, the
// fields of every register with their bit positions, the measurement pairs and
// the code tables. Reads and writes share these tables, so a register is
// written and read with the same bits.
#include <cstdint>
#include <span>
#include <string_view>

#include "control_id.h"

namespace qlm {

// Register byte: register number in bits 7..3, port index in bits 2..0.
constexpr int16_t register_byte(int register_number, int port_index = 0) {
  return static_cast<int16_t>(register_number * 8 + port_index);
}

// Global registers are addressed at port index 0 only; 2 to 13 exist per port.
enum RegisterNumber : int {
  kRegFaults = 0,
  kRegGlobalControl = 1,
  kRegFunction = 2,
  kRegPortControl = 3,
  kRegPortStatus = 4,
  kRegDetectStatus = 5,
  kRegResistanceLow = 6,
  kRegVoltageLow = 8,
  kRegCurrentLow = 10,
  kRegTemperatureLow = 12,
  kRegTest = 15,
};

// One field of a register: `width` bits from bit `shift`, shown in element
// `element` of `control` (for per-port registers the element is the port).
struct Field {
  ControlId control;
  uint8_t shift;
  uint8_t width;
  bool written;    // a write button packs it
  int8_t element;  // fixed element for global registers, -1: the register's port
};

constexpr int field_value(const Field& f, int byte) {
  return (byte >> f.shift) & ((1 << f.width) - 1);
}

struct RegisterInfo {
  int number;
  bool per_port;
  std::span<const Field> fields;  // in the order the read cycle fills them
};

const RegisterInfo& register_info(int register_number);  // 0 to 5 and 15

// Measurement pair: low register at an even number, high register at the next.
struct MeasurementPair {
  int raw;     // (high AND 0x7F) * 256 + low, 0 to 32767
  int active;  // bit 7 of high
};

constexpr MeasurementPair decode_pair(int low, int high) {
  return {(high & 0x7F) * 256 + low, (high >> 7) & 1};
}

// Code tables. Function codes are positions in each function list.
std::span<const std::string_view> function_texts();  // 16 entries
std::string_view class_text(int code);               // 0 to 7
std::string_view fault_text(int code);               // 0 to 7
std::string_view detect_status_text(int code);       // 0 to 7

// Detection-status texts the read cycle compares against, character for character.
inline constexpr std::string_view kDetectSearching = "Searching";
inline constexpr std::string_view kDetectDisable = "Disable";

}  // namespace qlm
