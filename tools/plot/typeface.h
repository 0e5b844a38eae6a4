// The plots' typeface on a cairo context: face, size and the font options that make the layout's
// measurements hold on every surface (unhinted metrics, so widths do not depend on the output).
#pragma once

#include <cairo.h>

#include "tools/plot/text.h"

namespace plot {

inline constexpr const char* kTypeface = "DejaVu Sans";

void apply_font(cairo_t* cr, const Font& font);

}  // namespace plot
