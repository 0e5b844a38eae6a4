#include "tools/plot/png_encoder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace plot {
namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length, type, data and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
  put_u32(out, static_cast<uint32_t>(size));
  size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; chunks here stay far below 4 GB, but feed it in slices anyway.
  const uint8_t* p = out.data() + type_at;
  for (size_t left = size + 4; left > 0;) {
    uInt n = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  put_u32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& rgb) {
  size_t row_bytes = static_cast<size_t>(width) * 3;
  if (width <= 0 || height <= 0 || rgb.size() != row_bytes * height) {
    throw std::invalid_argument("encode_png: " + std::to_string(rgb.size()) +
                                " bytes do not make an RGB image of " + std::to_string(width) +
                                " x " + std::to_string(height));
  }
  // Each scanline is preceded by its filter type; 0 (none) compresses plots well, since their
  // flat areas repeat bytes that deflate matches anyway.
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = rgb.data() + row_bytes * y;
    raw.insert(raw.end(), row, row + row_bytes);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  int status = compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                         Z_DEFAULT_COMPRESSION);
  if (status != Z_OK) {
    throw std::runtime_error("encode_png: zlib compression failed (status " +
                             std::to_string(status) + ")");
  }

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;   // bits per sample
  header[9] = 2;   // colour type: RGB
  header[10] = 0;  // compression: deflate
  header[11] = 0;  // filtering: adaptive, per scanline
  header[12] = 0;  // no interlace
  put_chunk(png, "IHDR", header, sizeof header);
  put_chunk(png, "IDAT", packed.data(), packed_size);
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace plot
