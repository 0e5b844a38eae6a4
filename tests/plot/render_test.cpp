// The three formats drawn from one layout: each is a well-formed file of the scene's size, and the
// PNG's pixels show the data where the layout put it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "tools/plot/plot.h"
#include "tools/plot/scene.h"

namespace plot {
namespace {

constexpr Color kRed{200, 0, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A PNG decoded by cairo's own reader, which refuses a broken file.
class DecodedPng {
 public:
  explicit DecodedPng(const std::vector<uint8_t>& file) : file_(file) {
    surface_ = cairo_image_surface_create_from_png_stream(read, this);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface_)));
    }
    cairo_surface_flush(surface_);
  }
  ~DecodedPng() { cairo_surface_destroy(surface_); }
  DecodedPng(const DecodedPng&) = delete;
  DecodedPng& operator=(const DecodedPng&) = delete;

  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Color pixel(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);  // native-endian 0xAARRGGBB
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }

 private:
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<DecodedPng*>(closure);
    if (self->at_ + length > self->file_.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->file_.data() + self->at_, length);
    self->at_ += length;
    return CAIRO_STATUS_SUCCESS;
  }

  const std::vector<uint8_t>& file_;
  size_t at_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

bool Near(Color c, Color target) {
  return std::abs(c.r - target.r) < 64 && std::abs(c.g - target.g) < 64 &&
         std::abs(c.b - target.b) < 64;
}

std::string Text_Of(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// One panel, x over [0, 100], y fixed to [0, 1], one red series.
Figure One_Series(std::vector<double> x, std::vector<double> y) {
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

Figure Everything() {
  Figure f = One_Series({0, 50, 100}, {0.2, 0.8, 0.4});
  f.title = "Structure <&>";
  f.x_label = "time [s]";
  f.modes = {{0, "PID velocity"}, {30, "adaptive velocity, fast model"}};
  f.panels.push_back(f.panels[0]);
  f.panels[1].spans = {{60, 70, "gap"}};
  f.panels[1].points = {{80, kNaN, "malformed"}};
  return f;
}

TEST(Render, EachFormatIsAWellFormedFileOfTheScenesSize) {
  Figure f = Everything();
  Scene scene = build_scene(f);

  DecodedPng png(render(f, Format::kPng));
  EXPECT_EQ(png.width(), 600);
  EXPECT_EQ(png.height(), scene.height);

  std::string svg = Text_Of(render(f, Format::kSvg));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"600px\""), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("height=\"" + std::to_string(scene.height) + "px\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.find_last_not_of("\n") - 5, 6), "</svg>");

  std::string pdf = Text_Of(render(f, Format::kPdf));
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 600 " + std::to_string(scene.height) + " ]"),
            std::string::npos);
  EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
}

TEST(Render, PixelsAlongAKnownLineHaveItsColour) {
  Frame frame{build_scene(One_Series({}, {})).plot_areas.at(0)};
  // A value whose line runs through the centres of one pixel row, so it is fully covered.
  double row = std::floor((frame.area.y0 + frame.area.y1) / 2);
  double value = (frame.area.y1 - (row + 0.5)) / frame.area.height();
  DecodedPng png(render(One_Series({0, 100}, {value, value}), Format::kPng));
  int y = static_cast<int>(row);
  for (int x = static_cast<int>(frame.area.x0) + 2; x < frame.area.x1 - 2; x += 7) {
    Color c = png.pixel(x, y);
    ASSERT_EQ(c, kRed) << "at column " << x << ": " << int(c.r) << "," << int(c.g) << ","
                       << int(c.b);
    EXPECT_FALSE(Near(png.pixel(x, y - 6), kRed)) << "above the line at column " << x;
    EXPECT_FALSE(Near(png.pixel(x, y + 6), kRed)) << "below the line at column " << x;
  }
}

TEST(Render, AOneSampleSpikeInAMillionSurvives) {
  const int n = 1'000'000;
  std::vector<double> x(n), y(n, 0.1);
  for (int i = 0; i < n; ++i) x[i] = 100.0 * i / n;
  const int spike = 654'321;
  y[spike] = 0.9;
  Figure f = One_Series(x, y);
  Frame frame{build_scene(f).plot_areas.at(0)};
  DecodedPng png(render(f, Format::kPng));

  int column = static_cast<int>(std::floor(frame.px(x[spike])));
  int row = static_cast<int>(frame.py(0.8));
  bool found = false;
  for (int c = column - 1; c <= column + 1; ++c) found = found || Near(png.pixel(c, row), kRed);
  EXPECT_TRUE(found) << "no spike near column " << column;
  EXPECT_FALSE(Near(png.pixel(column - 20, row), kRed));
}

TEST(Render, NaNLeavesAGapInTheLine) {
  std::vector<double> x, y;
  for (double t = 0; t <= 100; t += 0.5) {
    x.push_back(t);
    y.push_back(t > 40 && t < 60 ? kNaN : 0.5);
  }
  Figure f = One_Series(x, y);
  Frame frame{build_scene(f).plot_areas.at(0)};
  DecodedPng png(render(f, Format::kPng));
  int row = static_cast<int>(frame.py(0.5));
  EXPECT_TRUE(Near(png.pixel(static_cast<int>(frame.px(20)), row), kRed));
  EXPECT_FALSE(Near(png.pixel(static_cast<int>(frame.px(50)), row), kRed));
  EXPECT_TRUE(Near(png.pixel(static_cast<int>(frame.px(80)), row), kRed));
}

}  // namespace
}  // namespace plot
