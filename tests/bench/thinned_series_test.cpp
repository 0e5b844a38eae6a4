// A plot's series thinned as recorded: every sample while buckets hold one, else the first,
// lowest, highest and last of each bucket in order, and each gap once.
#include "sim/bench/outputs/thinned_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim::bench {
namespace {

struct Kept {
  std::vector<double> x, y;
};

Kept Thin(uint64_t per_bucket, const std::vector<double>& y) {
  ThinnedSeries series(per_bucket);
  for (size_t n = 0; n < y.size(); n++) series.add(static_cast<double>(n), y[n]);
  Kept k;
  series.finish(k.x, k.y);
  return k;
}

TEST(ThinnedSeries, KeepsTheExtremesOfEachBucketInOrderAndEachGapOnce) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    uint64_t per_bucket;
    std::vector<double> y;
    std::vector<double> kept_x;  // the samples kept, by index
  };
  const Case cases[] = {
      {"one a bucket: all", 1, {3, 1, 4, 1, 5}, {0, 1, 2, 3, 4}},
      {"a spike inside a bucket", 6, {0, 0, 9, 0, -2, 0, 1, 1}, {0, 2, 4, 5, 6, 7}},
      {"the last bucket still open", 4, {5, 6, 7}, {0, 2}},
      {"a gap of three", 3, {1, nan, nan, nan, 2, 3}, {0, 1, 4, 5}},
      {"low before high", 5, {2, -1, 0, 8, 3}, {0, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Kept k = Thin(c.per_bucket, c.y);
    EXPECT_EQ(k.x, c.kept_x);
    ASSERT_EQ(k.y.size(), k.x.size());
    for (size_t n = 0; n < k.x.size(); n++) {
      const double original = c.y[static_cast<size_t>(k.x[n])];
      if (std::isnan(original)) {
        EXPECT_TRUE(std::isnan(k.y[n]));
      } else {
        EXPECT_EQ(k.y[n], original);
      }
    }
  }
}

TEST(ThinnedSeries, ALongSeriesKeepsItsRangeInBoundedSpace) {
  std::vector<double> y;
  for (int n = 0; n < 100000; n++) y.push_back(std::sin(n * 0.001) + (n == 54321 ? 5.0 : 0.0));
  const Kept k = Thin(100, y);
  EXPECT_LE(k.x.size(), 4000u);
  double high = -1e9, low = 1e9;
  for (double v : k.y) high = std::fmax(high, v), low = std::fmin(low, v);
  EXPECT_EQ(high, y[54321]);
  EXPECT_EQ(low, *std::min_element(y.begin(), y.end()));
  EXPECT_EQ(k.x.back(), 99999.0);
}

}  // namespace
}  // namespace sim::bench
