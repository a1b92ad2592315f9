#pragma once
// The statuses of the HID backend's operations. The numbers are those of the
// Linux errno names beside them, on every platform, so that a status reads as
// the i2c-dev backend's does for the same cause.
#include <cstdint>

#include "transfer_arguments.h"

namespace qlm::hid {

inline constexpr int16_t kStatusNotFound = 2;          // ENOENT: no bridge of that name
inline constexpr int16_t kStatusIoError = 5;           // EIO: a report could not be sent or read
inline constexpr int16_t kStatusNack = 6;              // ENXIO: no acknowledge from the address
inline constexpr int16_t kStatusNotOpen = 9;           // EBADF: no bridge is open
inline constexpr int16_t kStatusArbitrationLost = 11;  // EAGAIN: another master won the bus
inline constexpr int16_t kStatusInUse = 16;            // EBUSY: another program holds the bridge
inline constexpr int16_t kStatusInvalid = kInvalidArgument;  // EINVAL: an argument out of range; nothing sent
inline constexpr int16_t kStatusNoWordWrite = 61;      // ENODATA: PostWriteStatus before any word write
inline constexpr int16_t kStatusNoAnswer = 62;         // ETIME: the bridge did not answer in time
inline constexpr int16_t kStatusBadResponse = 71;      // EPROTO: an answer that does not fit the request
inline constexpr int16_t kStatusUnsupported = 95;      // EOPNOTSUPP: more than the bridge can carry
inline constexpr int16_t kStatusBusTimeout = 110;      // ETIMEDOUT: the bus stayed busy (SCL held low)
inline constexpr int16_t kStatusIncomplete = 121;      // EREMOTEIO: the chip stopped in mid-transfer
inline constexpr int16_t kStatusNeverCompleted = 125;  // ECANCELED: never completed; cancelled

// Statuses that cost a timeout each: the bus or the bridge is stuck.
constexpr bool costs_a_timeout(int16_t status) {
  return status == kStatusBusTimeout || status == kStatusNeverCompleted || status == kStatusNoAnswer;
}

}  // namespace qlm::hid
