// A strict reader of the PNGs the plot library writes, for the tests: it walks the chunks,
// checks every CRC, inflates the image data with zlib and checks it is exactly one filter byte
// plus three bytes per pixel for every row. Any fault throws std::runtime_error saying what.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plot/figure.h"

namespace plot_test {

struct DecodedPng {
  uint32_t width = 0, height = 0;
  std::vector<std::string> chunk_types;  // in file order
  std::vector<uint8_t> scanlines;        // inflated: per row a filter byte, then R G B ...

  // The colour of a pixel; rows must use filter type 0, which is what the library writes.
  plot::Color pixel(uint32_t x, uint32_t y) const;
};

DecodedPng read_png(const std::vector<uint8_t>& file);

}  // namespace plot_test
