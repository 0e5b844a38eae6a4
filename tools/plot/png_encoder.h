// PNG encoding of an 8-bit RGB image: signature, IHDR, one zlib-compressed IDAT, IEND.
#pragma once

#include <cstdint>
#include <vector>

namespace plot {

// `rgb` holds height rows of width * 3 bytes, top row first. Throws std::invalid_argument when
// its size does not match, std::runtime_error when compression fails.
std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace plot
