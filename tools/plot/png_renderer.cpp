// PNG output: the scene rasterised by the bench's own canvas and bitmap font.
#include <cmath>

#include "tools/plot/bitmap_font.h"
#include "tools/plot/canvas.h"
#include "tools/plot/plot.h"
#include "tools/plot/png_encoder.h"
#include "tools/plot/scene.h"
#include "tools/plot/text.h"

namespace plot {
namespace {

class Rasteriser {
 public:
  explicit Rasteriser(const Scene& scene)
      : canvas_(scene.width, scene.height, {255, 255, 255}), mask_(scene.width, scene.height) {}

  const Canvas& canvas() const { return canvas_; }

  void operator()(const FillItem& f) { canvas_.fill(f.rect, f.color, f.alpha); }

  // Pixels whose centre lies on the rule; dashes of 4 pixels on, 3 off from the rule's start.
  void operator()(const RuleItem& r) {
    bool vertical = r.a.x == r.b.x;
    double from = vertical ? std::min(r.a.y, r.b.y) : std::min(r.a.x, r.b.x);
    double to = vertical ? std::max(r.a.y, r.b.y) : std::max(r.a.x, r.b.x);
    int across = static_cast<int>(std::floor(vertical ? r.a.x : r.a.y));
    int first = static_cast<int>(std::ceil(from - 0.5));
    int last = static_cast<int>(std::floor(to - 0.5));
    for (int i = first; i <= last; ++i) {
      if (r.dashed && (i - first) % 7 >= 4) continue;
      if (vertical) {
        canvas_.blend(across, i, r.color, 1);
      } else {
        canvas_.blend(i, across, r.color, 1);
      }
    }
  }

  void operator()(const TraceItem& t) {
    for (const Polyline& line : t.lines) {
      if (line.size() == 1) mask_.add_segment(line[0], line[0], 2 * t.width);
      for (size_t i = 1; i < line.size(); ++i) mask_.add_segment(line[i - 1], line[i], t.width);
    }
    mask_.paint(canvas_, t.color);
  }

  void operator()(const CrossItem& c) {
    double s = c.size;
    mask_.add_segment({c.at.x - s, c.at.y - s}, {c.at.x + s, c.at.y + s}, 1.5);
    mask_.add_segment({c.at.x - s, c.at.y + s}, {c.at.x + s, c.at.y - s}, 1.5);
    mask_.paint(canvas_, c.color);
  }

  void operator()(const TextItem& t) {
    std::u32string chars = code_points(t.text);
    int width = text_width(t.text, t.scale);
    double shift = t.anchor == Anchor::kStart    ? 0
                   : t.anchor == Anchor::kMiddle ? width / 2.0
                                                 : width;
    // Along the text (u) and across it (v, downwards from the top of the glyphs).
    int u0 = static_cast<int>(std::lround(-shift));
    int left = static_cast<int>(std::lround(t.at.x));
    int top = static_cast<int>(std::lround(t.at.y));
    for (size_t k = 0; k < chars.size(); ++k) {
      const font::Glyph& g = font::glyph(chars[k]);
      int glyph_u = u0 + static_cast<int>(k) * font::kAdvance * t.scale;
      for (int row = 0; row < font::kGlyphHeight; ++row) {
        for (int col = 0; col < font::kGlyphWidth; ++col) {
          if (!(g[row] & (0x10 >> col))) continue;
          for (int dy = 0; dy < t.scale; ++dy) {
            for (int dx = 0; dx < t.scale + (t.bold ? 1 : 0); ++dx) {
              int u = glyph_u + col * t.scale + dx, v = row * t.scale + dy;
              if (t.vertical) {
                canvas_.blend(left + v, top - u - 1, t.color, 1);
              } else {
                canvas_.blend(left + u, top + v, t.color, 1);
              }
            }
          }
        }
      }
    }
  }

 private:
  Canvas canvas_;
  StrokeMask mask_;
};

}  // namespace

std::vector<uint8_t> render_png(const Figure& figure) {
  Scene scene = build_scene(figure);
  Rasteriser rasteriser(scene);
  for (const Item& item : scene.items) std::visit(rasteriser, item);
  return encode_png(scene.width, scene.height, rasteriser.canvas().rgb());
}

}  // namespace plot
