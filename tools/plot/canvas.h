// The PNG renderer's raster: an RGB image, blending and anti-aliased strokes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/plot/figure.h"
#include "tools/plot/geometry.h"

namespace plot {

class Canvas {
 public:
  Canvas(int width, int height, Color background);

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows top to bottom, three bytes (R, G, B) per pixel.
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  Color pixel(int x, int y) const;

  // Mixes `color` into one pixel with weight alpha in [0, 1]; outside the image it does nothing.
  void blend(int x, int y, Color color, double alpha);
  // Fills a rectangle; pixels along a fractional edge get the covered fraction.
  void fill(const Rect& r, Color color, double alpha);

 private:
  int width_, height_;
  std::vector<uint8_t> rgb_;
};

// Coverage of one stroke (all polylines of a series, say) collected pixel by pixel, taking the
// largest coverage where parts overlap, then blended into the canvas once. So the joints of a
// polyline and its overlapping vertical runs are not darkened by being drawn twice.
class StrokeMask {
 public:
  StrokeMask(int width, int height);

  // A segment of the given width with round ends; a zero-length one is a dot.
  void add_segment(PixelPoint a, PixelPoint b, double width);
  // Blends `color` with the collected coverage and clears the mask for the next stroke.
  void paint(Canvas& canvas, Color color);

 private:
  int width_, height_;
  std::vector<float> coverage_;
  int x0_, y0_, x1_, y1_;  // bounds of what has been touched since the last paint
};

}  // namespace plot
