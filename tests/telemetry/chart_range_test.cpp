// The charts' value range: the extremes of the points on show, and round
// limits around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <random>

#include "chart_range.h"

namespace qlm::test {
namespace {

TEST(SlidingExtremes, MatchesTheExtremesOfTheWindowAtEveryStep) {
  std::mt19937 random(7);
  std::normal_distribution<double> step(0.0, 1.0);
  SlidingExtremes extremes;
  std::deque<std::pair<int64_t, double>> window;
  double value = 48;
  constexpr int64_t kWindow = 600;
  for (int64_t t = 0; t < 5000; ++t) {
    // Several points share a time, as the four ports of a cycle do.
    for (int port = 0; port < 4; ++port) {
      value += step(random);
      extremes.add(t, value);
      window.emplace_back(t, value);
    }
    extremes.expire_before(t - kWindow);
    while (window.front().first < t - kWindow) window.pop_front();
    const auto [low, high] = std::minmax_element(window.begin(), window.end(), [](auto& a, auto& b) {
      return a.second < b.second;
    });
    ASSERT_EQ(extremes.min(), low->second) << "at " << t;
    ASSERT_EQ(extremes.max(), high->second) << "at " << t;
  }
  extremes.expire_before(1'000'000);
  EXPECT_TRUE(extremes.empty());
}

struct RangeCase {
  double min, max;
  AxisRange expected;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << "[" << c.min << ", " << c.max << "]"; }
};

class NiceRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(NiceRangeTest, HoldsTheDataWithinRoundLimits) {
  const RangeCase& c = GetParam();
  const AxisRange r = nice_range(c.min, c.max);
  EXPECT_NEAR(r.low, c.expected.low, 1e-9);
  EXPECT_NEAR(r.high, c.expected.high, 1e-9);
  EXPECT_LE(r.low, c.min);
  EXPECT_GE(r.high, c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NiceRangeTest,
    ::testing::Values(RangeCase{0.05, 47.9, {0, 50}},       // volts of an off and a powered port
                      RangeCase{47.8, 48.2, {47.8, 48.2}},  // one powered port's noise
                      RangeCase{0, 480, {0, 500}},          // milliamps
                      RangeCase{27.3, 31.9, {27, 32}},      // degrees
                      RangeCase{48, 48, {46, 50}},          // a flat line gets room
                      RangeCase{0, 0, {-0.05, 0.05}},
                      RangeCase{-3, 2, {-3, 2}}));

TEST(SettleRange, KeepsTheShownRangeWhileTheDataFitAndFillIt) {
  const AxisRange shown{0, 50};
  EXPECT_EQ(settle_range(shown, 0.05, 47.9), shown);
  EXPECT_EQ(settle_range(shown, 10, 40), shown);
  EXPECT_EQ(settle_range(shown, 0, 51), nice_range(0, 51)) << "data outside";
  EXPECT_EQ(settle_range(shown, 47.8, 48.2), nice_range(47.8, 48.2)) << "data in a sliver of it";
  EXPECT_EQ(settle_range(std::nullopt, 1, 2), nice_range(1, 2));
}

}  // namespace
}  // namespace qlm::test
