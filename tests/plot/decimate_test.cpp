#include "tools/plot/decimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "tools/plot/clip.h"

namespace plot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pixels equal to data on both axes (y not flipped, to keep the cases readable); a power-of-two
// span keeps the mapping exact.
const AxisMap kIdentity{0, 128, 0, 128};

std::vector<double> Y_Values(const Polyline& line) {
  std::vector<double> out;
  for (const PixelPoint& p : line) out.push_back(p.y);
  return out;
}

TEST(Decimation, KeepsTheLowestAndHighestSampleOfEveryColumn) {
  // 10^6 samples of a wobbling signal over 100 columns, with a one-sample spike each way.
  Series s;
  const int n = 1'000'000;
  for (int i = 0; i < n; ++i) {
    s.x.push_back(100.0 * i / n);
    s.y.push_back(50 + 20 * std::sin(i * 0.001) + 5 * std::sin(i * 0.37));
  }
  s.y[412'345] = 99.5;
  s.y[812'345] = 0.25;

  std::vector<Polyline> lines = trace_series(s, kIdentity, kIdentity);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LE(lines[0].size(), 4u * 101);

  std::map<int, std::pair<double, double>> full, kept;
  auto note = [](auto& columns, double x, double y) {
    auto [it, fresh] = columns.try_emplace(static_cast<int>(std::floor(x)), y, y);
    it->second.first = std::min(it->second.first, y);
    it->second.second = std::max(it->second.second, y);
    (void)fresh;
  };
  for (int i = 0; i < n; ++i) note(full, kIdentity(s.x[i]), kIdentity(s.y[i]));
  for (const PixelPoint& p : lines[0]) note(kept, p.x, p.y);
  EXPECT_EQ(kept, full);
}

TEST(Decimation, KeepsTheOrderOfSamplesInAColumn) {
  Series s{"", {10.1, 10.2, 10.3, 10.4, 10.5, 11.5}, {5, 9, 7, 1, 4, 4}};
  std::vector<Polyline> lines = trace_series(s, kIdentity, kIdentity);
  ASSERT_EQ(lines.size(), 1u);
  // Column 10: first 5, highest 9, lowest 1, last 4 (the 7 goes); then column 11.
  EXPECT_EQ(Y_Values(lines[0]), (std::vector<double>{5, 9, 1, 4, 4}));
}

TEST(Decimation, NaNBreaksTheLineAndInfinityIsSkipped) {
  Series s{"", {10, 20, 30, 40, 50, 60}, {1, 2, kNaN, 4, kInf, 6}};
  std::vector<Polyline> lines = trace_series(s, kIdentity, kIdentity);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Y_Values(lines[0]), (std::vector<double>{1, 2}));
  EXPECT_EQ(Y_Values(lines[1]), (std::vector<double>{4, 6}));  // 40 joins 60 across the infinity
}

TEST(Decimation, AStepSeriesHoldsEachValueUntilTheNextSampleOrGap) {
  Series s{"", {10, 20, 30, 40}, {1, 3, 2, kNaN}, std::nullopt, true};
  std::vector<Polyline> lines = trace_series(s, kIdentity, kIdentity);
  ASSERT_EQ(lines.size(), 1u);
  std::vector<double> xs;
  for (const PixelPoint& p : lines[0]) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<double>{10, 20, 20, 30, 30, 40}));
  EXPECT_EQ(Y_Values(lines[0]), (std::vector<double>{1, 1, 3, 3, 2, 2}));
}

TEST(Clipping, ALineThatLeavesTheAreaAndReturnsBecomesTwoInsideIt) {
  Rect area{0, 0, 10, 10};
  std::vector<Polyline> clipped = clip_polylines(
      {Polyline{{1, 5}, {5, 20}, {9, 5}}, Polyline{{50, 50}}, Polyline{{3, 3}}}, area);
  ASSERT_EQ(clipped.size(), 3u);  // two halves of the first; the outside dot goes
  EXPECT_EQ(clipped[0].size(), 2u);
  EXPECT_EQ(clipped[1].size(), 2u);
  EXPECT_EQ(clipped[2].size(), 1u);
  for (const Polyline& line : clipped) {
    for (const PixelPoint& p : line) EXPECT_TRUE(area.contains(p)) << p.x << "," << p.y;
  }
  EXPECT_DOUBLE_EQ(clipped[0].back().y, 10);
  EXPECT_DOUBLE_EQ(clipped[1].front().y, 10);
}

}  // namespace
}  // namespace plot
