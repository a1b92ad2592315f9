#pragma once
// A snapshot of the chip: the 51 register bytes of one whole reading, with
// the time, the address and the chip's identity, as a JSON file:
//   {"type": "snapshot", "format": 1, "time": "...", "address": 1,
//    "chip": {"id": 2, "revision": 1},
//    "registers": [{"byte": 0, "value": 6}, ... 51 entries in read order]}
// Reading one back checks every part of it: a file with a missing or extra
// register, a value outside 0..255, a wrong type or of another kind is
// refused with one line that names the problem and where it is.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading.h"

namespace qlm::tool {

inline constexpr int kSnapshotFormat = 1;
// A snapshot is about 2 kB; anything far larger is not one.
inline constexpr std::size_t kMaxSnapshotBytes = 1 << 20;

// Index of a register byte in read order, or -1 for a byte the read cycle
// does not read.
int read_index_of(int register_byte);

struct Snapshot {
  std::string time;  // as written; says when, decides nothing
  int address = kFirstAddress;
  int chip_id = 0;
  int chip_revision = 0;
  std::array<uint8_t, kReadsPerCycle> values{};  // in read order (read_steps())

  int value_of(int register_byte) const;
};

// A snapshot of a reading whose 51 reads all succeeded.
Snapshot snapshot_of(const Reading& reading);
// The reading that the snapshot's bytes make, every read a success.
Reading reading_of(const Snapshot& snapshot);

// The file's text: one key per line, one register per line.
std::string snapshot_text(const Snapshot& snapshot);

struct SnapshotParse {
  std::optional<Snapshot> snapshot;
  std::string error;  // when refused: the problem and where, without the file's name
};
SnapshotParse parse_snapshot(std::string_view text);

// Reads and parses the file at `path` ("-": standard input). On refusal
// `error` is one line that starts with the file's name.
std::optional<Snapshot> load_snapshot(const std::string& path, std::string& error);

}  // namespace qlm::tool
