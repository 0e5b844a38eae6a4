// Rendering a Figure (figure.h) to SVG text or a PNG image, and writing it to a file.
//
// Both renderers decimate each series to at most four samples per pixel column (first, minimum,
// maximum, last), so runs of millions of samples render quickly and no spike is lost.
// A figure that cannot be drawn (sizes out of range, x and y of different lengths, an empty
// range given by hand, a non-finite marker position) raises std::invalid_argument naming it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plot/figure.h"

namespace plot {

std::string render_svg(const Figure& figure);

// An 8-bit RGB PNG drawn by the bench's own rasteriser and bitmap font.
std::vector<uint8_t> render_png(const Figure& figure);

// Renders by the extension of `path` (.svg or .png, any case; anything else is
// std::invalid_argument naming the path and the allowed extensions), writes a temporary file in
// the same folder and renames it over `path`, so a failed write leaves no partial file and an
// existing file stays as it was; a path naming a FIFO, a terminal or a device is written in place,
// never replaced. I/O failures are std::runtime_error naming the path.
void write_figure(const Figure& figure, const std::string& path);

}  // namespace plot
