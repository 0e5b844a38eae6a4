#include "png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace plot_test {
namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

[[noreturn]] void bad(const std::string& what) {
  throw std::runtime_error("PNG: " + what);
}

}  // namespace

plot::Color DecodedPng::pixel(uint32_t x, uint32_t y) const {
  size_t row = static_cast<size_t>(y) * (1 + 3 * size_t{width});
  if (scanlines.at(row) != 0) bad("row " + std::to_string(y) + " is not unfiltered");
  const uint8_t* p = &scanlines.at(row + 1 + 3 * size_t{x});
  return {p[0], p[1], p[2]};
}

DecodedPng read_png(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    bad("no signature");
  }
  DecodedPng png;
  std::vector<uint8_t> compressed;
  size_t at = 8;
  while (at < file.size()) {
    if (file.size() - at < 12) bad("truncated chunk at byte " + std::to_string(at));
    uint32_t length = be32(&file[at]);
    if (file.size() - at - 12 < length) bad("chunk at byte " + std::to_string(at) + " overruns");
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = type + 4;
    std::string name(type, type + 4);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != be32(data + length)) bad("CRC mismatch in chunk " + name);
    if (png.chunk_types.empty() && name != "IHDR") bad("first chunk is " + name);
    if (name == "IHDR") {
      if (length != 13) bad("IHDR of " + std::to_string(length) + " bytes");
      png.width = be32(data);
      png.height = be32(data + 4);
      if (data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
        bad("IHDR is not 8-bit RGB, deflate, no interlace");
      }
    }
    if (name == "IDAT") compressed.insert(compressed.end(), data, data + length);
    png.chunk_types.push_back(name);
    at += 12 + length;
  }
  if (png.chunk_types.empty() || png.chunk_types.back() != "IEND") bad("does not end in IEND");
  if (png.width == 0 || png.height == 0) bad("empty image");

  size_t expected = size_t{png.height} * (1 + 3 * size_t{png.width});
  png.scanlines.resize(expected + 1);  // one spare byte shows data longer than expected
  uLongf size = static_cast<uLongf>(png.scanlines.size());
  int status = uncompress(png.scanlines.data(), &size, compressed.data(),
                          static_cast<uLong>(compressed.size()));
  if (status != Z_OK) bad("IDAT does not inflate (zlib status " + std::to_string(status) + ")");
  if (size != expected) {
    bad("IDAT inflates to " + std::to_string(size) + " bytes, expected " +
        std::to_string(expected));
  }
  png.scanlines.resize(expected);
  return png;
}

}  // namespace plot_test
