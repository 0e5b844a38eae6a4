#include "sim/chip/exception_control.h"

#include <stdexcept>
#include <string>

namespace sim::chip {

namespace {

constexpr uint32_t kIctr = 0x004;
constexpr uint32_t kIser = 0x100;
constexpr uint32_t kIcer = 0x180;
constexpr uint32_t kIspr = 0x200;
constexpr uint32_t kIcpr = 0x280;
constexpr uint32_t kIpr = 0x400;
constexpr uint32_t kCpuid = 0xD00;
constexpr uint32_t kShpr1 = 0xD18;
constexpr uint32_t kShcsr = 0xD24;
constexpr uint32_t kCpacr = 0xD88;
constexpr uint32_t kStir = 0xF00;

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kIprWords = (ExceptionControl::kLines + 3) / 4;

// Cortex-M4 r0p1; interrupt lines in five groups of 32.
constexpr uint32_t kCpuidValue = 0x410FC241;
constexpr uint32_t kIctrValue = 0x4;

constexpr uint8_t kPriorityBits = 0xE0;
// Implemented priority bytes of SHPR1..3: exceptions 7..10 and 13 are reserved.
constexpr uint32_t kShprWritable[3] = {0x00E0E0E0, 0xE0000000, 0xE0E000E0};
constexpr uint32_t kShcsrWritable = 0x00070000;  // MEMFAULTENA, BUSFAULTENA, USGFAULTENA
constexpr uint32_t kCpacrWritable = 0x00F00000;  // CP10, CP11

bool in_group(uint32_t offset, uint32_t base) {
  return offset >= base && offset < base + ExceptionControl::kWords * kWordBytes;
}

// Lines past the last one do not exist: their bits read 0 and ignore writes.
uint32_t implemented_lines(unsigned word) {
  const unsigned first = word * 32;
  const unsigned count = ExceptionControl::kLines - first;
  return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

}  // namespace

bool ExceptionControl::knows(uint32_t offset) const {
  return offset == kIctr || in_group(offset, kIser) || in_group(offset, kIcer) ||
         in_group(offset, kIspr) || in_group(offset, kIcpr) ||
         (offset >= kIpr && offset < kIpr + kIprWords * kWordBytes) || offset == kCpuid ||
         (offset >= kShpr1 && offset < kShpr1 + 3 * kWordBytes) || offset == kShcsr ||
         offset == kCpacr || offset == kStir;
}

bool ExceptionControl::enabled(unsigned line) const {
  return line < kLines && ((enable_[line / 32] >> (line % 32)) & 1u) != 0;
}

bool ExceptionControl::software_pending(unsigned line) const {
  return line < kLines && ((pending_[line / 32] >> (line % 32)) & 1u) != 0;
}

void ExceptionControl::set_pending(unsigned line) {
  if (line < kLines) pending_[line / 32] |= 1u << (line % 32);
}

void ExceptionControl::clear_pending(unsigned line) {
  if (line < kLines) pending_[line / 32] &= ~(1u << (line % 32));
}

uint8_t ExceptionControl::priority(unsigned exception) const {
  if (exception >= 4 && exception < 16) {
    return static_cast<uint8_t>(shpr_[(exception - 4) / 4] >> (8 * (exception % 4)));
  }
  if (exception >= 16 && exception - 16 < kLines) return ipr_[exception - 16];
  throw std::out_of_range("exception " + std::to_string(exception) +
                          " has no configurable priority (4..15 and 16.." +
                          std::to_string(15 + kLines) + " have)");
}

uint32_t ExceptionControl::read(uint32_t offset, const LineMask& active) const {
  const unsigned word = (offset % 0x80) / kWordBytes;
  if (offset == kIctr) return kIctrValue;
  if (offset == kCpuid) return kCpuidValue;
  if (offset == kShcsr) return shcsr_;
  if (offset == kCpacr) return cpacr_;
  if (offset == kStir) return 0;  // write-only
  if (in_group(offset, kIser) || in_group(offset, kIcer)) return enable_[word];
  if (in_group(offset, kIspr) || in_group(offset, kIcpr)) {
    return (pending_[word] | active.word[word]) & implemented_lines(word);
  }
  if (offset >= kShpr1 && offset < kShpr1 + 3 * kWordBytes) {
    return shpr_[(offset - kShpr1) / kWordBytes];
  }
  // IPR: four priority bytes per word.
  const unsigned first = (offset - kIpr);
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= uint32_t{ipr_[first + i]} << (8 * i);
  return value;
}

void ExceptionControl::write(uint32_t offset, RegisterWrite w) {
  const unsigned word = (offset % 0x80) / kWordBytes;
  if (offset == kIctr || offset == kCpuid) return;  // read-only
  if (offset == kShcsr) {
    shcsr_ = w.merged(shcsr_) & kShcsrWritable;
  } else if (offset == kCpacr) {
    cpacr_ = w.merged(cpacr_) & kCpacrWritable;
  } else if (offset == kStir) {
    set_pending(w.ones() & 0x1FF);
  } else if (in_group(offset, kIser)) {
    enable_[word] |= w.ones() & implemented_lines(word);
  } else if (in_group(offset, kIcer)) {
    enable_[word] &= ~w.ones();
  } else if (in_group(offset, kIspr)) {
    pending_[word] |= w.ones() & implemented_lines(word);
  } else if (in_group(offset, kIcpr)) {
    pending_[word] &= ~w.ones();
  } else if (offset >= kShpr1 && offset < kShpr1 + 3 * kWordBytes) {
    const unsigned index = (offset - kShpr1) / kWordBytes;
    shpr_[index] = w.merged(shpr_[index]) & kShprWritable[index];
  } else {
    const unsigned first = offset - kIpr;
    for (unsigned i = 0; i < 4; ++i) {
      if (first + i >= kLines || ((w.lanes >> (8 * i)) & 0xFF) == 0) continue;
      ipr_[first + i] = static_cast<uint8_t>((w.value >> (8 * i)) & kPriorityBits);
    }
  }
}

}  // namespace sim::chip
