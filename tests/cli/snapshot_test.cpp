// A snapshot's file text read back is the snapshot, for any register bytes.
#include <gtest/gtest.h>

#include <random>

#include "snapshot.h"

namespace qlm::tool {
namespace {

TEST(Snapshot, TextReadsBackAsTheSameSnapshot) {
  std::mt19937 random(6610);
  for (int round = 0; round < 50; ++round) {
    Snapshot s;
    for (uint8_t& v : s.values) v = static_cast<uint8_t>(random() & 0xFF);
    s.address = 1 + static_cast<int>(random() % 31);
    s.chip_id = s.values[0] & 3;  // register byte 0 is read first
    s.chip_revision = (s.values[0] >> 2) & 3;
    s.time = "2026-12-22T17:55:01.123Z";
    const SnapshotParse parsed = parse_snapshot(snapshot_text(s));
    ASSERT_TRUE(parsed.snapshot) << parsed.error;
    EXPECT_EQ(parsed.snapshot->values, s.values);
    EXPECT_EQ(parsed.snapshot->address, s.address);
    EXPECT_EQ(parsed.snapshot->time, s.time);
  }
}

TEST(Snapshot, AsAReadingEveryReadSucceeded) {
  Snapshot s;
  s.address = 5;
  s.values[2] = 0x0B;  // register byte 16
  const Reading r = reading_of(s);
  EXPECT_EQ(r.failed_count(), 0);
  EXPECT_EQ(r.address(), 5);
  EXPECT_EQ(r.value_of(16), 0x0B);
  EXPECT_EQ(s.value_of(16), 0x0B);
}

}  // namespace
}  // namespace qlm::tool
