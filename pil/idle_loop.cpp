#include "pil/idle_loop.h"

#include <cstring>
#include <vector>

#include "pil/thumb_decode.h"

namespace pil {

namespace {

// The code bytes of [address, address + size) from the segment that holds them at run time.
std::optional<std::vector<uint8_t>> Code(const ElfImage& image, uint32_t address, uint32_t size) {
  for (const ElfSegment& segment : image.segments()) {
    if (address >= segment.vaddr && address - segment.vaddr <= segment.bytes.size() &&
        size <= segment.bytes.size() - (address - segment.vaddr)) {
      const auto first = segment.bytes.begin() + (address - segment.vaddr);
      return std::vector<uint8_t>(first, first + size);
    }
  }
  return std::nullopt;
}

// The target of an unconditional B (16-bit T2 or 32-bit T4) at `pc`, if that is what it is.
std::optional<uint32_t> Branch_Target(uint32_t pc, uint16_t first, uint16_t second) {
  if ((first & 0xF800) == 0xE000) {
    int32_t offset = (first & 0x7FF) << 1;
    if (offset & 0x800) offset -= 0x1000;
    return pc + 4 + static_cast<uint32_t>(offset);
  }
  if ((first & 0xF800) == 0xF000 && (second & 0xD000) == 0x9000) {
    const uint32_t s = (first >> 10) & 1;
    const uint32_t i1 = ~(((second >> 13) & 1) ^ s) & 1;
    const uint32_t i2 = ~(((second >> 11) & 1) ^ s) & 1;
    uint32_t offset =
        s << 24 | i1 << 23 | i2 << 22 | (first & 0x3FFu) << 12 | (second & 0x7FFu) << 1;
    if (s) offset |= 0xFE000000u;
    return pc + 4 + offset;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> Find_Loop_Back_Edge(const ElfImage& image, const ElfSymbol& function) {
  const uint32_t start = function.address();
  uint32_t end = start + function.size;
  for (const ElfSymbol& symbol : image.symbols()) {
    if (symbol.name.rfind("$d", 0) == 0 && symbol.value > start && symbol.value < end) {
      end = symbol.value;
    }
  }
  const auto code = Code(image, start, end - start);
  if (!code) return std::nullopt;
  auto halfword = [&](uint32_t offset) -> uint16_t {
    if (offset + 2 > code->size()) return 0;
    uint16_t value;
    std::memcpy(&value, code->data() + offset, 2);
    return value;
  };
  std::optional<uint32_t> back_edge;
  for (uint32_t offset = 0; offset + 2 <= code->size();) {
    const uint16_t first = halfword(offset);
    const uint16_t second = halfword(offset + 2);
    const uint32_t pc = start + offset;
    const auto target = Branch_Target(pc, first, second);
    if (target && *target == pc) return pc;  // `b .`: the loop itself
    if (target && *target < pc && *target >= start) back_edge = pc;
    offset += Is_Wide_Thumb(first) ? 4 : 2;
  }
  return back_edge;
}

}  // namespace pil
