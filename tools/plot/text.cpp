#include "tools/plot/text.h"

#include <cairo.h>

#include "tools/plot/typeface.h"

namespace plot {
namespace {

// Decodes one code point at `i`; false for a broken or overlong sequence.
bool decode(std::string_view s, size_t& i, char32_t& out) {
  unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    out = lead;
    ++i;
    return true;
  }
  int extra = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
  if (extra < 0 || i + extra >= s.size()) return ++i, false;
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return ++i, false;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return ++i, false;
  }
  i += extra + 1;
  out = cp;
  return true;
}

// Byte offsets where each code point of clean text starts, and its length at the end.
std::vector<size_t> boundaries(std::string_view clean) {
  std::vector<size_t> at;
  for (size_t i = 0; i < clean.size();) {
    at.push_back(i);
    char32_t c;
    decode(clean, i, c);
  }
  at.push_back(clean.size());
  return at;
}

// A small cairo context that only measures, one per thread, keeping the font last asked for.
class Measure {
 public:
  Measure()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)),
        cr_(cairo_create(surface_)) {}
  ~Measure() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  cairo_t* with(const Font& font) {
    if (!applied_ || font.size != font_.size || font.bold != font_.bold) {
      apply_font(cr_, font);
      font_ = font;
      applied_ = true;
    }
    return cr_;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  Font font_;
  bool applied_ = false;
};

Measure& measure() {
  thread_local Measure m;
  return m;
}

cairo_font_extents_t font_extents(const Font& font) {
  cairo_font_extents_t e;
  cairo_font_extents(measure().with(font), &e);
  return e;
}

bool is_control(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

}  // namespace

std::string clean_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    size_t start = i;
    char32_t c;
    if (!decode(raw, i, c) || is_control(c)) {
      out.push_back('?');
      continue;
    }
    out.append(raw.substr(start, i - start));
  }
  return out;
}

double text_width(std::string_view clean, const Font& font) {
  if (clean.empty()) return 0;
  std::string text(clean);  // cairo wants a terminated string
  cairo_text_extents_t e;
  cairo_text_extents(measure().with(font), text.c_str(), &e);
  return e.x_advance;
}

double text_ascent(const Font& font) {
  return font_extents(font).ascent;
}

double text_descent(const Font& font) {
  return font_extents(font).descent;
}

double line_height(const Font& font) {
  cairo_font_extents_t e = font_extents(font);
  return e.ascent + e.descent;
}

double cap_height(const Font& font) {
  cairo_text_extents_t e;
  cairo_text_extents(measure().with(font), "H", &e);
  return -e.y_bearing;
}

std::string fit_text(std::string_view clean, double max_width, const Font& font) {
  if (text_width(clean, font) <= max_width) return std::string(clean);
  constexpr size_t kFewest = 3;  // fewer characters than this and a ".." say nothing
  std::vector<size_t> at = boundaries(clean);
  for (size_t keep = at.size() - 2; keep >= kFewest; --keep) {
    std::string cut = std::string(clean.substr(0, at[keep])) + "..";
    if (text_width(cut, font) <= max_width) return cut;
  }
  return "";
}

std::vector<std::string> wrap_text(std::string_view clean, double max_width, const Font& font) {
  std::vector<std::string> lines;
  std::string line;
  auto fits = [&](const std::string& s) { return text_width(s, font) <= max_width; };
  size_t i = 0;
  while (i < clean.size()) {
    size_t space = clean.find(' ', i);
    std::string word(
        clean.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i));
    i = space == std::string_view::npos ? clean.size() : space + 1;
    std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = std::move(joined);
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    // A word wider than the line on its own is broken between characters.
    std::vector<size_t> at = boundaries(word);
    size_t from = 0;
    for (size_t k = 1; k + 1 < at.size(); ++k) {
      if (!fits(word.substr(at[from], at[k + 1] - at[from]))) {
        lines.push_back(word.substr(at[from], at[k] - at[from]));
        from = k;
      }
    }
    line = word.substr(at[from]);
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace plot
