// The exception stack frame of the ARMv7-M core, as pure arithmetic: where the frame goes, what
// the stacked xPSR records, the EXC_RETURN value and where the stack pointer lands on return.
//
// The basic frame is 8 words (r0-r3, r12, lr, return address, xPSR); when the interrupted code
// has an active floating-point context (CONTROL.FPCA) the extended frame adds s0-s15, FPSCR and a
// reserved word: 26 words. With stack alignment on (the M4's reset state) the frame starts at an
// 8-byte boundary, and bit 9 of the stacked xPSR records whether 4 bytes of padding were inserted
// above it.
#pragma once

#include <cstdint>

namespace pil::frame {

inline constexpr uint32_t kBasicWords = 8;
inline constexpr uint32_t kExtendedWords = 26;
inline constexpr uint32_t kXpsrRealigned = 1u << 9;
inline constexpr uint32_t kXpsrThumb = 1u << 24;

// Word positions in the frame.
inline constexpr unsigned kR0 = 0, kR12 = 4, kLr = 5, kReturnAddress = 6, kXpsr = 7, kS0 = 8,
                          kFpscr = 24;

constexpr uint32_t Size(bool extended) {
  return 4 * (extended ? kExtendedWords : kBasicWords);
}

struct Placement {
  uint32_t address;  // lowest word of the frame: the stack pointer inside the handler
  bool realigned;    // 4 bytes of padding above the frame
};

constexpr Placement Place(uint32_t sp, bool extended) {
  return {(sp - Size(extended)) & ~7u, (sp & 4u) != 0};
}

// The xPSR as stacked: bit 9 replaced by the realignment flag.
constexpr uint32_t Stacked_Xpsr(uint32_t xpsr, bool realigned) {
  return (xpsr & ~kXpsrRealigned) | (realigned ? kXpsrRealigned : 0);
}

// The stack pointer after the frame at `address` is popped.
constexpr uint32_t Sp_After_Return(uint32_t address, uint32_t stacked_xpsr, bool extended) {
  return address + Size(extended) + ((stacked_xpsr & kXpsrRealigned) ? 4 : 0);
}

// EXC_RETURN as the core puts it in LR on entry: main stack only (the harness does not run
// code on the process stack).
constexpr uint32_t Exc_Return(bool to_thread, bool extended) {
  return 0xFFFFFFE1u | (to_thread ? 0x8u : 0) | (extended ? 0 : 0x10u);
}

// 0xFFFFFFE1, E9, ED, F1, F9, FD.
constexpr bool Is_Exc_Return(uint32_t value) {
  const uint32_t low = value & 0xF;
  return (value & 0xFFFFFFE0u) == 0xFFFFFFE0u && (low == 0x1 || low == 0x9 || low == 0xD);
}
constexpr bool Returns_To_Thread(uint32_t exc_return) {
  return (exc_return & 0x8u) != 0;
}
constexpr bool Returns_To_Process_Stack(uint32_t exc_return) {
  return (exc_return & 0x4u) != 0;
}
constexpr bool Extended(uint32_t exc_return) {
  return (exc_return & 0x10u) == 0;
}

}  // namespace pil::frame
