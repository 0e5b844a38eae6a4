// SVG output: the scene's items as SVG elements, in drawing order. Coordinates are written
// with two decimals, which is finer than anything a viewer resolves and keeps long runs small.
#include <charconv>
#include <string>

#include "tools/plot/bitmap_font.h"
#include "tools/plot/plot.h"
#include "tools/plot/scene.h"

namespace plot {
namespace {

// The SVG font size whose monospace advance (0.6 em) matches the bitmap font's 6 pixels.
constexpr double kFontSize = 10;

class SvgWriter {
 public:
  explicit SvgWriter(const Scene& scene) {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    number(scene.width);
    out_ += "\" height=\"";
    number(scene.height);
    out_ += "\" viewBox=\"0 0 ";
    number(scene.width);
    out_ += ' ';
    number(scene.height);
    out_ += "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\">\n";
  }

  std::string finish() {
    out_ += "</svg>\n";
    return std::move(out_);
  }

  void operator()(const FillItem& f) {
    out_ += "<rect x=\"";
    number(f.rect.x0);
    out_ += "\" y=\"";
    number(f.rect.y0);
    out_ += "\" width=\"";
    number(f.rect.width());
    out_ += "\" height=\"";
    number(f.rect.height());
    out_ += "\" fill=\"";
    color(f.color);
    if (f.alpha < 1) {
      out_ += "\" fill-opacity=\"";
      number(f.alpha);
    }
    out_ += "\"/>\n";
  }

  void operator()(const RuleItem& r) {
    out_ += "<line x1=\"";
    number(r.a.x);
    out_ += "\" y1=\"";
    number(r.a.y);
    out_ += "\" x2=\"";
    number(r.b.x);
    out_ += "\" y2=\"";
    number(r.b.y);
    out_ += "\" stroke=\"";
    color(r.color);
    out_ += r.dashed ? "\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/>\n"
                     : "\" stroke-width=\"1\"/>\n";
  }

  void operator()(const TraceItem& t) {
    out_ += "<g class=\"series\" fill=\"none\" stroke=\"";
    color(t.color);
    out_ += "\" stroke-width=\"";
    number(t.width);
    out_ += "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">";
    if (!t.label.empty()) {
      out_ += "<title>";
      escaped(t.label);
      out_ += "</title>";
    }
    out_ += '\n';
    for (const Polyline& line : t.lines) {
      if (line.size() == 1) {  // an isolated sample: a dot as wide as the line
        out_ += "<circle cx=\"";
        number(line[0].x);
        out_ += "\" cy=\"";
        number(line[0].y);
        out_ += "\" r=\"";
        number(t.width);
        out_ += "\" fill=\"";
        color(t.color);
        out_ += "\" stroke=\"none\"/>\n";
        continue;
      }
      out_ += "<polyline points=\"";
      for (size_t i = 0; i < line.size(); ++i) {
        if (i > 0) out_ += ' ';
        number(line[i].x);
        out_ += ',';
        number(line[i].y);
      }
      out_ += "\"/>\n";
    }
    out_ += "</g>\n";
  }

  void operator()(const CrossItem& c) {
    out_ += "<path d=\"M";
    number(c.at.x - c.size);
    out_ += ' ';
    number(c.at.y - c.size);
    out_ += "L";
    number(c.at.x + c.size);
    out_ += ' ';
    number(c.at.y + c.size);
    out_ += "M";
    number(c.at.x - c.size);
    out_ += ' ';
    number(c.at.y + c.size);
    out_ += "L";
    number(c.at.x + c.size);
    out_ += ' ';
    number(c.at.y - c.size);
    out_ += "\" stroke=\"";
    color(c.color);
    out_ += "\" stroke-width=\"1.5\" fill=\"none\"/>\n";
  }

  void operator()(const TextItem& t) {
    // The scene places text by the top of its box; SVG by the baseline, cap height below it.
    double baseline_offset = font::kCapHeight * t.scale;
    double x = t.vertical ? t.at.x + baseline_offset : t.at.x;
    double y = t.vertical ? t.at.y : t.at.y + baseline_offset;
    out_ += "<text x=\"";
    number(x);
    out_ += "\" y=\"";
    number(y);
    out_ += "\" font-size=\"";
    number(kFontSize * t.scale);
    out_ += "\" fill=\"";
    color(t.color);
    out_ += '"';
    if (t.anchor != Anchor::kStart) {
      out_ += t.anchor == Anchor::kMiddle ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
    }
    if (t.bold) out_ += " font-weight=\"bold\"";
    if (t.vertical) {
      out_ += " transform=\"rotate(-90 ";
      number(x);
      out_ += ' ';
      number(y);
      out_ += ")\"";
    }
    out_ += '>';
    escaped(t.text);
    out_ += "</text>\n";
  }

 private:
  void number(double v) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    const char* end = result.ptr;
    // "12.50" -> "12.5", "12.00" -> "12"
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
      out_ += '0';
      return;
    }
    out_.append(buffer, static_cast<size_t>(end - buffer));
  }

  void number(int v) { out_ += std::to_string(v); }

  void color(Color c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '#';
    for (uint8_t v : {c.r, c.g, c.b}) {
      out_ += kHex[v >> 4];
      out_ += kHex[v & 15];
    }
  }

  void escaped(const std::string& text) {
    for (char c : text) {
      switch (c) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '"':
          out_ += "&quot;";
          break;
        case '\'':
          out_ += "&apos;";
          break;
        default:
          out_ += c;
      }
    }
  }

  std::string out_;
};

}  // namespace

std::string render_svg(const Figure& figure) {
  Scene scene = build_scene(figure);
  SvgWriter writer(scene);
  for (const Item& item : scene.items) std::visit(writer, item);
  return writer.finish();
}

}  // namespace plot
