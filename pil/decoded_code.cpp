#include "pil/decoded_code.h"

#include <cstring>

namespace pil {

namespace {

uint16_t Load16(const std::vector<uint8_t>& memory, uint32_t offset) {
  uint16_t value;
  std::memcpy(&value, memory.data() + offset, 2);
  return value;
}

}  // namespace

void DecodedCode::forget() {
  InstructionInfo undecoded;
  undecoded.size = 0;
  flash_info_.assign(kFlashSize / 2, undecoded);
}

const InstructionInfo& DecodedCode::decode(uint32_t address) {
  if (address <= kFlashSize - 2) {
    InstructionInfo& slot = flash_info_[address / 2];
    const uint16_t second = address + 4 <= kFlashSize ? Load16(flash_, address + 2) : 0;
    slot = Decode_Thumb(Load16(flash_, address), second);
    return slot;
  }
  const uint32_t offset = address - kSramBase;
  const uint16_t first = offset + 2 <= kSramSize ? Load16(sram_, offset) : 0;
  const uint16_t second = offset + 4 <= kSramSize ? Load16(sram_, offset + 2) : 0;
  sram_info_ = Decode_Thumb(first, second);
  return sram_info_;
}

}  // namespace pil
