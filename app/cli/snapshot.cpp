/*
 * Converts between a reading, a Snapshot and the snapshot's JSON text, and loads that text from a
 * file or standard input. Register bytes are stored by position in read_steps() order, which the
 * conversions and the lookups share, so a value has meaning only together with that sequence.
 * load_snapshot fetches a bounded amount of text and leaves judging it to parse_snapshot.
 */
#include "snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "descriptor_output.h"
#include "log_format.h"
#include "read_sequence.h"

namespace qlm::tool {

namespace {
using Json = nlohmann::json;
}  // namespace

int read_index_of(int register_byte) {
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i)
    if (steps[i].register_byte == register_byte) return i;
  return -1;
}

// A byte outside the read cycle gives 0, the same as a register that holds 0; read_index_of tells
// the two apart.
int Snapshot::value_of(int register_byte) const {
  const int index = read_index_of(register_byte);
  return index < 0 ? 0 : values[index];
}

Snapshot snapshot_of(const Reading& reading) {
  Snapshot s;
  s.time = iso8601_utc_ms(reading.time);
  s.address = reading.address();
  const ChipDecode decoded = decode(reading);
  s.chip_id = decoded[FieldId::chip_id];
  s.chip_revision = decoded[FieldId::chip_revision];
  // Relies on reading.reads being in read_steps() order. Only the low eight bits are kept, and no
  // read status is carried over.
  for (int i = 0; i < kReadsPerCycle; ++i) s.values[i] = static_cast<uint8_t>(reading.reads[i].value);
  return s;
}

Reading reading_of(const Snapshot& snapshot) {
  Reading r;
  // The bus address is twice the I2C address, so 3 becomes 6. The snapshot's time is not carried
  // into the reading.
  r.bus_address = static_cast<int16_t>(snapshot.address * 2);
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i)
    r.reads[i] = {steps[i].register_byte, static_cast<int16_t>(snapshot.values[i]), 0};
  return r;
}

// Building the text by hand keeps a register on one line, which an indented dump() would spread
// over several. The time goes through the JSON library because it may hold characters that need
// escaping.
std::string snapshot_text(const Snapshot& s) {
  std::string out = "{\n";
  out += "  \"type\": \"snapshot\",\n";
  out += "  \"format\": " + std::to_string(kSnapshotFormat) + ",\n";
  out += "  \"time\": " + Json(s.time).dump() + ",\n";
  out += "  \"address\": " + std::to_string(s.address) + ",\n";
  out += "  \"chip\": {\"id\": " + std::to_string(s.chip_id) +
         ", \"revision\": " + std::to_string(s.chip_revision) + "},\n";
  out += "  \"registers\": [\n";
  const auto steps = read_steps();
  for (int i = 0; i < kReadsPerCycle; ++i) {
    out += "    {\"byte\": " + std::to_string(steps[i].register_byte) +
           ", \"value\": " + std::to_string(s.values[i]) + "}";
    out += i + 1 < kReadsPerCycle ? ",\n" : "\n";
  }
  out += "  ]\n}\n";
  return out;
}

std::optional<Snapshot> load_snapshot(const std::string& path, std::string& error) {
  const std::string name = path == "-" ? "standard input" : path;
  std::string text;
  if (path == "-") {
    // Bounded as a file is: standard input may be endless (< /dev/zero).
    text.resize(kMaxSnapshotBytes + 1);
    // A pipe may deliver less than was asked for, so reading goes on until the end of input or a
    // full buffer.
    std::size_t got = 0;
    while (got < text.size()) {
      const long long n = read_descriptor(fileno(stdin), text.data() + got, text.size() - got);
      if (n == 0) break;
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        wait_readable(fileno(stdin), -1);  // inherited non-blocking: wait as a read would
        continue;
      }
      if (n < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
      }
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    // Read at most one byte more than a snapshot may have.
    text.resize(kMaxSnapshotBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is normal here; gcount() tells
    // how much arrived, and only badbit is an error.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  // An oversized input is now exactly one byte over the limit, enough for parse_snapshot to refuse
  // it by its size.
  SnapshotParse parsed = parse_snapshot(text);
  if (!parsed.snapshot) error = name + ": " + parsed.error;
  return parsed.snapshot;
}

}  // namespace qlm::tool
