// The charts' value range: the extremes of the points on show, and round
// limits around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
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
  std::vector<std::string> labels;  // at every tick, bottom to top
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << "[" << c.min << ", " << c.max << "]"; }
};

class NiceRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(NiceRangeTest, HoldsTheDataWithinRoundLimits) {
  const RangeCase& c = GetParam();
  const AxisRange r = nice_range(c.min, c.max);
  EXPECT_NEAR(r.low, c.expected.low, 1e-9);
  EXPECT_NEAR(r.high, c.expected.high, 1e-9);
  EXPECT_DOUBLE_EQ(r.step, c.expected.step);
  // The data inside, and a labelled tick at both ends.
  EXPECT_LE(r.low, c.min + 1e-9);
  EXPECT_GE(r.high, c.max - 1e-9);
  const double steps = (r.high - r.low) / r.step;
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
  std::vector<std::string> labels;
  for (int i = 0; i <= static_cast<int>(std::round(steps)); ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", step_decimals(r.step), r.low + i * r.step);
    labels.push_back(text);
  }
  EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NiceRangeTest,
    ::testing::Values(
        // volts of an off and a powered port: 50 is labelled above 47.9
        RangeCase{0.05, 47.9, {0, 50, 10}, {"0", "10", "20", "30", "40", "50"}},
        RangeCase{0, 47.5, {0, 50, 10}, {"0", "10", "20", "30", "40", "50"}},
        RangeCase{47.8, 48.2, {47.8, 48.2, 0.1}, {"47.8", "47.9", "48.0", "48.1", "48.2"}},  // one port's noise
        RangeCase{47.81, 48.19, {47.8, 48.2, 0.1}, {"47.8", "47.9", "48.0", "48.1", "48.2"}},
        RangeCase{0, 480, {0, 500, 100}, {"0", "100", "200", "300", "400", "500"}},  // milliamps
        RangeCase{27.3, 31.9, {27, 32, 1}, {"27", "28", "29", "30", "31", "32"}},    // degrees
        RangeCase{0, 13.7, {0, 15, 5}, {"0", "5", "10", "15"}},  // watts
        RangeCase{48, 48, {46, 50, 2}, {"46", "48", "50"}},  // a flat line gets room
        RangeCase{0, 0, {-0.05, 0.05, 0.05}, {"-0.05", "0.00", "0.05"}},
        RangeCase{-3, 2, {-3, 2, 1}, {"-3", "-2", "-1", "0", "1", "2"}}));

TEST(SettleRange, KeepsTheShownRangeWhileTheDataFitAndFillIt) {
  const AxisRange shown{0, 50, 10};
  EXPECT_EQ(settle_range(shown, 0.05, 47.9), shown);
  EXPECT_EQ(settle_range(shown, 10, 40), shown);
  EXPECT_EQ(settle_range(shown, 0, 51), nice_range(0, 51)) << "data outside";
  EXPECT_EQ(settle_range(shown, 47.8, 48.2), nice_range(47.8, 48.2)) << "data in a sliver of it";
  EXPECT_EQ(settle_range(std::nullopt, 1, 2), nice_range(1, 2));
}

}  // namespace
}  // namespace qlm::test
