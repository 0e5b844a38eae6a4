#include "tools/plot/text.h"

#include "tools/plot/bitmap_font.h"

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

std::u32string code_points(std::string_view clean) {
  std::u32string out;
  for (size_t i = 0; i < clean.size();) {
    char32_t c;
    out.push_back(decode(clean, i, c) ? c : U'?');
  }
  return out;
}

int text_width(std::string_view clean, int scale) {
  int n = static_cast<int>(code_points(clean).size());
  return n == 0 ? 0 : (n * font::kAdvance - (font::kAdvance - font::kGlyphWidth)) * scale;
}

int text_height(int scale) {
  return font::kGlyphHeight * scale;
}

std::string shorten(std::string_view clean, size_t max_chars) {
  std::u32string points = code_points(clean);
  if (points.size() <= max_chars) return std::string(clean);
  size_t keep = max_chars > 2 ? max_chars - 2 : 0;
  // Find the byte offset of the first dropped code point.
  size_t i = 0;
  for (size_t k = 0; k < keep; ++k) {
    char32_t c;
    decode(clean, i, c);
  }
  return std::string(clean.substr(0, i)) + "..";
}

}  // namespace plot
