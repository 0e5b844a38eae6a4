// Text as the plots draw it: cleaned of anything that could break an output, and measured in the
// plots' typeface (DejaVu Sans through cairo, the same metrics for PNG, SVG and PDF), so the
// layout knows where every label ends before anything is drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct Font {
  double size = 11;  // pixels per em
  bool bold = false;
};

// Valid UTF-8 without control characters: each broken byte sequence or control character of
// `raw` becomes '?', so a label taken from a garbled telemetry line cannot break the output.
std::string clean_text(std::string_view raw);

// The advance width in pixels of clean text.
double text_width(std::string_view clean, const Font& font);
// Above and below the baseline, and their sum: the height of one line of text.
double text_ascent(const Font& font);
double text_descent(const Font& font);
double line_height(const Font& font);
// The height of a capital above the baseline, for centring a label on a tick.
double cap_height(const Font& font);

// Clean text that fits in `max_width`: whole if it fits, else cut and marked by a trailing "..",
// else empty when not even a few characters fit.
std::string fit_text(std::string_view clean, double max_width, const Font& font);

// Clean text broken into lines no wider than `max_width`, at spaces where it can be and inside
// a word only when the word alone is wider. Nothing is left out.
std::vector<std::string> wrap_text(std::string_view clean, double max_width, const Font& font);

}  // namespace plot
