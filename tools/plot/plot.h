// Rendering a Figure (figure.h) to PNG, SVG or PDF with cairo, and writing it to a file.
//
// All three formats come from one drawing of one layout (scene.h): antialiased lines and text in
// DejaVu Sans. Each series is decimated to at most four samples per pixel column (first,
// minimum, maximum, last), so runs of millions of samples render quickly and no spike is lost.
// A figure that cannot be drawn (sizes out of range, x and y of different lengths, an empty
// range given by hand, a non-finite mode or span position) raises std::invalid_argument naming
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plot/figure.h"

namespace plot {

enum class Format { kPng, kSvg, kPdf };

// The format the extension of `path` names (.png, .svg or .pdf, any case); anything else is
// std::invalid_argument naming the path and the allowed extensions. Callers use it to refuse a
// bad plot path before a run starts.
Format format_for_path(const std::string& path);

// Before a run: the format of `path` (as format_for_path) and that its folder takes a new file,
// by creating and removing a temporary file there. A folder that is missing or not writable, or
// a folder standing where the file should go, is std::runtime_error naming the path and why.
void check_figure_path(const std::string& path);

// The file's bytes: an 8-bit RGB PNG, an SVG document or a one-page PDF.
std::vector<uint8_t> render(const Figure& figure, Format format);

// Renders by the extension of `path` (format_for_path), writes a temporary file in the same
// folder and renames it over `path`, so a failed write leaves no partial file and an existing
// file stays as it was; a path naming a FIFO, a terminal or a device is written in place, never
// replaced. I/O failures are std::runtime_error naming the path.
void write_figure(const Figure& figure, const std::string& path);

}  // namespace plot
