#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "png_reader.h"
#include "tools/plot/plot.h"
#include "tools/plot/scene.h"

namespace plot {
namespace {

using plot_test::DecodedPng;
using plot_test::read_png;

constexpr Color kRed{200, 0, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool near(Color c, Color target) {
  return std::abs(c.r - target.r) < 64 && std::abs(c.g - target.g) < 64 &&
         std::abs(c.b - target.b) < 64;
}

// One panel, x over [0, 100], y fixed to [0, 1], one red series.
Figure one_series(std::vector<double> x, std::vector<double> y) {
  Figure f;
  f.width = 600;
  f.panel_height = 200;
  Panel p;
  p.y_min = 0;
  p.y_max = 1;
  p.series.push_back(Series{"line", std::move(x), std::move(y), kRed});
  f.panels.push_back(std::move(p));
  f.x_min = 0;
  f.x_max = 100;
  return f;
}

// Pixel coordinates of data coordinates in the single panel of `one_series`.
struct Frame {
  Rect area;
  double px(double x) const { return area.x0 + x / 100 * area.width(); }
  double py(double y) const { return area.y1 - y * area.height(); }
};

TEST(Png, IsStructurallyValid) {
  Figure f = one_series({0, 50, 100}, {0.2, 0.8, 0.4});
  f.title = "Structure";
  f.x_label = "time [s]";
  f.panels.push_back(f.panels[0]);
  f.panels[1].markers = {{30, "mode 2"}};
  f.panels[1].spans = {{60, 70, "gap"}};
  f.panels[1].points = {{80, kNaN, "malformed"}};

  DecodedPng png = read_png(render_png(f));  // checks CRCs and the inflated size
  EXPECT_EQ(png.width, 600u);
  EXPECT_EQ(png.height, static_cast<uint32_t>(build_scene(f).height));
  ASSERT_GE(png.chunk_types.size(), 3u);
  EXPECT_EQ(png.chunk_types.front(), "IHDR");
  EXPECT_EQ(png.chunk_types[1], "IDAT");
  EXPECT_EQ(png.chunk_types.back(), "IEND");
}

TEST(Png, PixelsAlongAKnownLineHaveItsColour) {
  Frame frame{build_scene(one_series({}, {})).plot_areas.at(0)};
  // A value whose line runs through the centres of one pixel row, so it is fully covered.
  double row = std::floor((frame.area.y0 + frame.area.y1) / 2);
  double value = (frame.area.y1 - (row + 0.5)) / frame.area.height();
  DecodedPng png = read_png(render_png(one_series({0, 100}, {value, value})));
  int y = static_cast<int>(row);
  for (int x = static_cast<int>(frame.area.x0) + 2; x < frame.area.x1 - 2; x += 7) {
    Color c = png.pixel(x, y);
    ASSERT_EQ(c, kRed) << "at column " << x << ": " << int(c.r) << "," << int(c.g) << ","
                       << int(c.b);
    EXPECT_FALSE(near(png.pixel(x, y - 6), kRed)) << "above the line at column " << x;
    EXPECT_FALSE(near(png.pixel(x, y + 6), kRed)) << "below the line at column " << x;
  }
}

TEST(Png, AOneSampleSpikeInAMillionSurvives) {
  const int n = 1'000'000;
  std::vector<double> x(n), y(n, 0.1);
  for (int i = 0; i < n; ++i) x[i] = 100.0 * i / n;
  const int spike = 654'321;
  y[spike] = 0.9;
  Figure f = one_series(x, y);
  Frame frame{build_scene(f).plot_areas.at(0)};
  DecodedPng png = read_png(render_png(f));

  int column = static_cast<int>(std::floor(frame.px(x[spike])));
  int row = static_cast<int>(frame.py(0.8));
  bool found = false;
  for (int c = column - 1; c <= column + 1; ++c) found = found || near(png.pixel(c, row), kRed);
  EXPECT_TRUE(found) << "no spike near column " << column;
  EXPECT_FALSE(near(png.pixel(column - 20, row), kRed));
}

TEST(Png, NaNLeavesAGapInTheLine) {
  std::vector<double> x, y;
  for (double t = 0; t <= 100; t += 0.5) {
    x.push_back(t);
    y.push_back(t > 40 && t < 60 ? kNaN : 0.5);
  }
  Figure f = one_series(x, y);
  Frame frame{build_scene(f).plot_areas.at(0)};
  DecodedPng png = read_png(render_png(f));
  int row = static_cast<int>(frame.py(0.5));
  EXPECT_TRUE(near(png.pixel(static_cast<int>(frame.px(20)), row), kRed));
  EXPECT_FALSE(near(png.pixel(static_cast<int>(frame.px(50)), row), kRed));
  EXPECT_TRUE(near(png.pixel(static_cast<int>(frame.px(80)), row), kRed));
}

}  // namespace
}  // namespace plot
