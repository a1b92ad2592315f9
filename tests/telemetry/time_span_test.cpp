// The stretch of time the charts show: live following in steps, and the
// zoom and pan of exploring within the history held.
#include <gtest/gtest.h>

#include "time_span.h"

namespace qlm::test {
namespace {

constexpr int64_t kMinute = 60'000;
constexpr int64_t kT0 = 1'800'000'000'000;  // a round minute

class TimeSpanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    span.set_window(10 * kMinute, kMinute);
    span.set_held(kT0, kT0 + 30 * kMinute + 20'000);
    span.go_live();
  }
  TimeSpan span;
};

TEST_F(TimeSpanTest, LiveItEndsAtTheStepAfterTheNewestCycleAndMovesOnInSteps) {
  EXPECT_TRUE(span.live());
  EXPECT_EQ(span.end(), kT0 + 31 * kMinute);
  EXPECT_EQ(span.span(), 10 * kMinute);
  span.set_held(kT0, kT0 + 30 * kMinute + 50'000);
  EXPECT_FALSE(span.follow()) << "still inside";
  span.set_held(kT0, kT0 + 31 * kMinute + 1);
  EXPECT_TRUE(span.follow());
  EXPECT_EQ(span.end(), kT0 + 32 * kMinute);
}

TEST_F(TimeSpanTest, AZoomKeepsTheTimeUnderThePointerWhereItIs) {
  const int64_t at = span.start() + 3 * kMinute;  // three tenths in
  span.zoom_about(at, 0.5);
  EXPECT_FALSE(span.live());
  EXPECT_EQ(span.span(), 5 * kMinute);
  EXPECT_EQ(at - span.start(), 90'000) << "still three tenths in";
  span.zoom_about(at, 2.0);
  EXPECT_EQ(span.span(), 10 * kMinute);
  EXPECT_EQ(at - span.start(), 3 * kMinute);
}

TEST_F(TimeSpanTest, ZoomsStopAtTheShortestAndLongestSpan) {
  for (int i = 0; i < 40; ++i) span.zoom_about(span.end() - kMinute, 0.5);
  EXPECT_EQ(span.span(), TimeSpan::kShortestMs);
  for (int i = 0; i < 40; ++i) span.zoom_about(span.end() - kMinute, 2.0);
  EXPECT_EQ(span.span(), TimeSpan::kLongestMs);
}

TEST_F(TimeSpanTest, APanStaysWithinTheHistoryHeld) {
  span.pan_by(-5 * kMinute);
  EXPECT_FALSE(span.live());
  EXPECT_EQ(span.end(), kT0 + 26 * kMinute);
  // Far into the past: a tenth of the span still shows the oldest cycles.
  span.pan_by(-1000 * kMinute);
  EXPECT_EQ(span.end(), kT0 + kMinute);
  // Far into the future: no further than live would stand.
  span.pan_by(1000 * kMinute);
  EXPECT_EQ(span.end(), kT0 + 31 * kMinute);
  EXPECT_FALSE(span.live()) << "held there, not following";
  span.set_held(kT0, kT0 + 40 * kMinute);
  EXPECT_FALSE(span.follow());
  EXPECT_EQ(span.end(), kT0 + 31 * kMinute);
  span.go_live();
  EXPECT_TRUE(span.live());
  EXPECT_EQ(span.end(), kT0 + 40 * kMinute);
  EXPECT_EQ(span.span(), 10 * kMinute);
}

TEST_F(TimeSpanTest, ABoxShowsItsTimesEitherWayRound) {
  span.show(kT0 + 12 * kMinute, kT0 + 14 * kMinute);
  EXPECT_EQ(span.start(), kT0 + 12 * kMinute);
  EXPECT_EQ(span.end(), kT0 + 14 * kMinute);
  span.show(kT0 + 20 * kMinute, kT0 + 17 * kMinute);
  EXPECT_EQ(span.start(), kT0 + 17 * kMinute);
  EXPECT_EQ(span.end(), kT0 + 20 * kMinute);
  // Too short a box: the shortest span, around its middle.
  span.show(kT0 + 20 * kMinute, kT0 + 20 * kMinute + 2'000);
  EXPECT_EQ(span.span(), TimeSpan::kShortestMs);
  EXPECT_EQ(span.start() + span.span() / 2, kT0 + 20 * kMinute + 1'000);
}

}  // namespace
}  // namespace qlm::test
