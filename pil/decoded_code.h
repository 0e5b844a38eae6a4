// The image's instructions, decoded once: flash's from a table filled on first use (flash changes
// only through a debugger's `load`, after which forget() empties the table), SRAM's each time,
// since code there may change.
#pragma once

#include <cstdint>
#include <vector>

#include "pil/memory_map.h"
#include "pil/thumb_decode.h"

namespace pil {

class DecodedCode {
 public:
  // `flash` and `sram` are the core's memories, read as they are at each decode.
  DecodedCode(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& sram)
      : flash_(flash), sram_(sram) {
    forget();
  }

  // The decoded instruction at `address`. For code in SRAM the reference holds until the next
  // call.
  const InstructionInfo& at(uint32_t address) {
    if (address <= kFlashBase + kFlashSize - 2) {
      const InstructionInfo& slot = flash_info_[address / 2];
      if (slot.size != 0) return slot;
    }
    return decode(address);  // kept out of the instruction hook's path
  }
  // Flash holds a new image (or none yet): everything is decoded again.
  void forget();

 private:
  const InstructionInfo& decode(uint32_t address);

  const std::vector<uint8_t>& flash_;
  const std::vector<uint8_t>& sram_;
  std::vector<InstructionInfo> flash_info_;  // by halfword; size 0 = not decoded yet
  InstructionInfo sram_info_;                // the last one decoded from SRAM
};

}  // namespace pil
