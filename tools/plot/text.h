// Text as both renderers draw it, and its size in the bitmap font's metrics (which the layout
// uses for both formats; the SVG font is chosen to match it closely).
#pragma once

#include <string>
#include <string_view>

namespace plot {

// Valid UTF-8 without control characters: each broken byte sequence or control character of
// `raw` becomes '?', so a label taken from a garbled telemetry line cannot break the output.
std::string clean_text(std::string_view raw);

// The code points of clean text.
std::u32string code_points(std::string_view clean);

// The extent in pixels of clean text drawn at an integer scale.
int text_width(std::string_view clean, int scale);
int text_height(int scale);

// Clean text cut to at most `max_chars` characters, the cut marked by a trailing "..".
std::string shorten(std::string_view clean, size_t max_chars);

}  // namespace plot
