// A plotted series thinned as it is recorded, so a long run's plot takes memory of the plot's
// size, not the run's. Of each bucket of consecutive samples only the first, the lowest, the
// highest and the last are kept, in their order: the plot renderer keeps the same four of every
// pixel column, so with buckets much narrower than a column the picture is the same. A NaN (a
// gap in the series) ends a bucket and is kept once.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::bench {

class ThinnedSeries {
 public:
  // `per_bucket` >= 1; 1 keeps every sample.
  explicit ThinnedSeries(uint64_t per_bucket) : per_bucket_(per_bucket < 1 ? 1 : per_bucket) {}

  void add(double x, double y);
  // The kept samples, the open bucket's included.
  void finish(std::vector<double>& xs, std::vector<double>& ys);

 private:
  struct Sample {
    uint64_t index;
    double x, y;
  };
  void flush();

  uint64_t per_bucket_;
  uint64_t index_ = 0;
  uint64_t in_bucket_ = 0;  // samples in the open bucket
  Sample first_{}, low_{}, high_{}, last_{};
  bool in_gap_ = false;
  std::vector<double> x_, y_;
};

}  // namespace sim::bench
