#include "tools/plot/decimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plot {
namespace {

// The samples of one pixel column run: first, lowest, highest and last, with their order.
class ColumnRun {
 public:
  bool open() const { return count_ > 0; }
  int64_t column() const { return column_; }

  void start(int64_t column, PixelPoint p) {
    column_ = column;
    count_ = 1;
    first_ = low_ = high_ = last_ = {p, 0};
  }

  void add(PixelPoint p) {
    Vertex v{p, count_++};
    if (p.y < low_.point.y) low_ = v;
    if (p.y > high_.point.y) high_ = v;
    last_ = v;
  }

  void flush_into(Polyline& line) {
    if (!open()) return;
    const Vertex* middle[2] = {&low_, &high_};
    if (high_.order < low_.order) std::swap(middle[0], middle[1]);
    uint64_t emitted = first_.order;
    line.push_back(first_.point);
    const Vertex* rest[3] = {middle[0], middle[1], &last_};
    for (const Vertex* v : rest) {
      if (v->order != emitted) {
        line.push_back(v->point);
        emitted = v->order;
      }
    }
    count_ = 0;
  }

 private:
  struct Vertex {
    PixelPoint point;
    uint64_t order = 0;
  };
  int64_t column_ = 0;
  uint64_t count_ = 0;
  Vertex first_, low_, high_, last_;
};

class Tracer {
 public:
  Tracer(const AxisMap& x_map, const AxisMap& y_map) : x_map_(x_map), y_map_(y_map) {
    double left = std::min(x_map.pixel_lo(), x_map.pixel_hi());
    double right = std::max(x_map.pixel_lo(), x_map.pixel_hi());
    first_column_ = static_cast<int64_t>(std::floor(left)) - 1;
    last_column_ = static_cast<int64_t>(std::ceil(right)) + 1;
  }

  void vertex(double x, double y) {
    PixelPoint p{x_map_(x), y_map_(y)};
    // floor() of a value within +-1e9, without a library call.
    int64_t column = static_cast<int64_t>(p.x);
    if (static_cast<double>(column) > p.x) --column;
    column = std::clamp(column, first_column_, last_column_);
    if (run_.open() && run_.column() == column) {
      run_.add(p);
      return;
    }
    run_.flush_into(current_);
    run_.start(column, p);
  }

  void gap() {
    run_.flush_into(current_);
    if (!current_.empty()) lines_.push_back(std::move(current_));
    current_.clear();
  }

  std::vector<Polyline> finish() {
    gap();
    return std::move(lines_);
  }

 private:
  const AxisMap& x_map_;
  const AxisMap& y_map_;
  int64_t first_column_, last_column_;
  ColumnRun run_;
  Polyline current_;
  std::vector<Polyline> lines_;
};

}  // namespace

std::vector<Polyline> trace_series(const Series& series, const AxisMap& x_map,
                                   const AxisMap& y_map) {
  Tracer tracer(x_map, y_map);
  size_t n = std::min(series.x.size(), series.y.size());
  bool holding = false;  // a step series has a level to carry to the next sample
  double level = 0;
  for (size_t i = 0; i < n; ++i) {
    double x = series.x[i], y = series.y[i];
    if (!std::isfinite(x)) continue;
    if (std::isnan(y)) {
      if (series.steps && holding) tracer.vertex(x, level);
      tracer.gap();
      holding = false;
      continue;
    }
    if (std::isinf(y)) continue;
    if (series.steps) {
      if (holding) tracer.vertex(x, level);
      level = y;
      holding = true;
    }
    tracer.vertex(x, y);
  }
  return tracer.finish();
}

}  // namespace plot
