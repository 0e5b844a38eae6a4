/*
 * Reduces a series bucket by bucket to at most four samples each, put back in recording order.
 */
#include "sim/bench/outputs/thinned_series.h"

#include <algorithm>
#include <cmath>

namespace sim::bench {

void ThinnedSeries::add(double x, double y) {
  const Sample s{index_++, x, y};
  if (std::isnan(y)) {
    flush();
    if (!in_gap_) {
      x_.push_back(x);
      y_.push_back(y);
      in_gap_ = true;
    }
    return;
  }
  in_gap_ = false;
  if (in_bucket_ == 0) {
    first_ = low_ = high_ = s;
  } else {
    if (y < low_.y) low_ = s;
    if (y > high_.y) high_ = s;
  }
  last_ = s;
  if (++in_bucket_ == per_bucket_) flush();
}

void ThinnedSeries::flush() {
  if (in_bucket_ == 0) return;
  Sample kept[4] = {first_, low_, high_, last_};
  // One sample can fill several roles, and sorting by index puts its copies side by side. A bucket
  // of 1, 2, 3, 4 has indices 0, 0, 3, 3 and keeps two points.
  std::sort(kept, kept + 4, [](const Sample& a, const Sample& b) { return a.index < b.index; });
  for (int n = 0; n < 4; n++) {
    if (n > 0 && kept[n].index == kept[n - 1].index) continue;
    x_.push_back(kept[n].x);
    y_.push_back(kept[n].y);
  }
  in_bucket_ = 0;
}

void ThinnedSeries::finish(std::vector<double>& xs, std::vector<double>& ys) {
  flush();
  xs = x_;
  ys = y_;
}

}  // namespace sim::bench
