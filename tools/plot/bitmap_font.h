// The built-in bitmap font of the PNG renderer: printable ASCII in a 5 x 9 pixel cell (capitals
// and digits 7 rows tall, 2 rows of descender below), 6 pixels of advance per character.
#pragma once

#include <array>
#include <cstdint>

namespace plot::font {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;
inline constexpr int kCapHeight = 7;  // rows above the baseline
inline constexpr int kAdvance = 6;

// One glyph: a row per element, top first; bit 4 is the leftmost pixel, bit 0 the rightmost.
using Glyph = std::array<uint8_t, kGlyphHeight>;

// The glyph of a character; characters outside printable ASCII get the glyph of '?'.
const Glyph& glyph(char32_t c);

}  // namespace plot::font
