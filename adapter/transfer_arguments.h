#pragma once
// The arguments the adapter operations accept, checked the same way by every
// hardware backend before anything goes on the bus: the bus address value,
// the register or command byte, the data byte and the SMBus block length.
// A refused argument has the status kInvalidArgument and sends nothing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "adapter_control.h"

namespace qlm {

// EINVAL's number, on every system, as the backends' other statuses are.
inline constexpr int16_t kInvalidArgument = 22;
// Largest 7-bit address a device may have; 0x78..0x7F are reserved.
inline constexpr int kHighestAddress = 0x77;
// The most data bytes an SMBus block carries.
inline constexpr std::size_t kSmbusBlockMax = 32;

// The 7-bit address of a bus address value (the 7-bit address shifted left
// by one). Nothing for 0 (the general call, never sent), a reserved address
// or a negative value. Backends check it after their own state (open,
// unplugged), as the keep-alive at address value 1 relies on.
constexpr std::optional<uint8_t> seven_bit_address(int16_t address) {
  const int seven_bit = address >> 1;
  if (address < 0 || seven_bit == 0 || seven_bit > kHighestAddress) return std::nullopt;
  return static_cast<uint8_t>(seven_bit);
}

// A register (MiscCommand) or command (SMBus) byte.
constexpr int16_t check_command_byte(int16_t command) {
  return command < 0 || command > 0xFF ? kInvalidArgument : 0;
}

// A MiscCommand byte read or byte write; any other code is refused. A value
// to write that is no byte is refused rather than cut to its low 8 bits.
constexpr int16_t check_byte_transfer(int32_t code, int16_t reg, int16_t data) {
  if (code != kMiscByteWrite && code != kMiscByteRead) return kInvalidArgument;
  if (check_command_byte(reg) != 0) return kInvalidArgument;
  if (code == kMiscByteWrite && (data < 0 || data > 0xFF)) return kInvalidArgument;
  return 0;
}

// An SMBus block write of `length` bytes from a buffer of `size`.
constexpr int16_t check_block_write(int16_t command, int16_t length, std::size_t size) {
  if (check_command_byte(command) != 0) return kInvalidArgument;
  if (length < 0 || static_cast<std::size_t>(length) > kSmbusBlockMax ||
      static_cast<std::size_t>(length) > size)
    return kInvalidArgument;
  return 0;
}

}  // namespace qlm
