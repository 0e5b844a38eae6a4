// Pixel-space geometry shared by the layout and both renderers. Pixel coordinates grow right
// and down; pixel (c, r) covers [c, c+1) x [r, r+1).
#pragma once

#include <vector>

namespace plot {

struct PixelPoint {
  double x = 0, y = 0;
};

using Polyline = std::vector<PixelPoint>;

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  bool contains(const PixelPoint& p) const {
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
  }
};

// Linear map from an axis range to pixels. pixel_lo is where the range's low end lands (the
// bottom edge for a y axis, so pixel_lo > pixel_hi there). Results are limited to +-1e9 so
// that an outlying sample gives a far, finite coordinate that clipping can handle. It runs once
// per sample, so the scale is worked out up front and the call is inline.
class AxisMap {
 public:
  AxisMap() : AxisMap(0, 1, 0, 1) {}
  AxisMap(double data_lo, double data_hi, double pixel_lo, double pixel_hi)
      : half_lo_(data_lo / 2),
        pixel_lo_(pixel_lo),
        pixel_hi_(pixel_hi),
        // Halved before subtracting, so that a range spanning most of the doubles is finite.
        scale_((pixel_hi - pixel_lo) / (data_hi / 2 - data_lo / 2)) {}

  double operator()(double v) const {
    double p = pixel_lo_ + (v / 2 - half_lo_) * scale_;
    return p < -1e9 ? -1e9 : p > 1e9 ? 1e9 : p;  // NaN stays NaN; callers filter it out first
  }
  double pixel_lo() const { return pixel_lo_; }
  double pixel_hi() const { return pixel_hi_; }

 private:
  double half_lo_, pixel_lo_, pixel_hi_, scale_;
};

}  // namespace plot
