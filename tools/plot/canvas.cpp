#include "tools/plot/canvas.h"

#include <algorithm>
#include <cmath>

namespace plot {

Canvas::Canvas(int width, int height, Color background)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
  for (size_t i = 0; i < rgb_.size(); i += 3) {
    rgb_[i] = background.r;
    rgb_[i + 1] = background.g;
    rgb_[i + 2] = background.b;
  }
}

Color Canvas::pixel(int x, int y) const {
  size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

void Canvas::blend(int x, int y, Color color, double alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0)) return;
  alpha = std::min(alpha, 1.0);
  uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  auto mix = [alpha](uint8_t under, uint8_t over) {
    return static_cast<uint8_t>(under + (over - under) * alpha + 0.5);  // in [0, 255.5)
  };
  p[0] = mix(p[0], color.r);
  p[1] = mix(p[1], color.g);
  p[2] = mix(p[2], color.b);
}

void Canvas::fill(const Rect& r, Color color, double alpha) {
  int cx0 = std::max(0, static_cast<int>(std::floor(r.x0)));
  int cx1 = std::min(width_, static_cast<int>(std::ceil(r.x1)));
  int cy0 = std::max(0, static_cast<int>(std::floor(r.y0)));
  int cy1 = std::min(height_, static_cast<int>(std::ceil(r.y1)));
  for (int y = cy0; y < cy1; ++y) {
    double cover_y = std::min(r.y1, y + 1.0) - std::max(r.y0, double(y));
    for (int x = cx0; x < cx1; ++x) {
      double cover_x = std::min(r.x1, x + 1.0) - std::max(r.x0, double(x));
      blend(x, y, color, alpha * cover_x * cover_y);
    }
  }
}

StrokeMask::StrokeMask(int width, int height)
    : width_(width),
      height_(height),
      coverage_(static_cast<size_t>(width) * height, 0.0f),
      x0_(width),
      y0_(height),
      x1_(0),
      y1_(0) {}

void StrokeMask::add_segment(PixelPoint a, PixelPoint b, double width) {
  double half = width / 2;
  double reach = half + 1;
  int px0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
  int px1 = std::min(width_, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
  int py0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
  int py1 = std::min(height_, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
  if (px0 >= px1 || py0 >= py1) return;
  double dx = b.x - a.x, dy = b.y - a.y;
  double length2 = dx * dx + dy * dy;
  for (int y = py0; y < py1; ++y) {
    float* row = &coverage_[static_cast<size_t>(y) * width_];
    double cy = y + 0.5;
    for (int x = px0; x < px1; ++x) {
      double cx = x + 0.5;
      // Distance from the pixel centre to the segment; the pixel is covered by the part of a
      // one-pixel box filter that the stroke overlaps, approximated linearly.
      double t =
          length2 > 0 ? std::clamp(((cx - a.x) * dx + (cy - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
      double ex = cx - (a.x + t * dx), ey = cy - (a.y + t * dy);
      double distance = std::sqrt(ex * ex + ey * ey);
      double cover = std::clamp(half + 0.5 - distance, 0.0, 1.0);
      if (cover > row[x]) row[x] = static_cast<float>(cover);
    }
  }
  x0_ = std::min(x0_, px0);
  y0_ = std::min(y0_, py0);
  x1_ = std::max(x1_, px1);
  y1_ = std::max(y1_, py1);
}

void StrokeMask::paint(Canvas& canvas, Color color) {
  for (int y = y0_; y < y1_; ++y) {
    float* row = &coverage_[static_cast<size_t>(y) * width_];
    for (int x = x0_; x < x1_; ++x) {
      if (row[x] > 0) {
        canvas.blend(x, y, color, row[x]);
        row[x] = 0;
      }
    }
  }
  x0_ = width_;
  y0_ = height_;
  x1_ = 0;
  y1_ = 0;
}

}  // namespace plot
