// The TM4C123's memory as the emulated core sees it: 256 KiB of flash at 0, 32 KiB of SRAM, the
// peripheral window and the system control space (SysTick, the NVIC).
#pragma once

#include <cstdint>

namespace pil {

inline constexpr uint32_t kFlashBase = 0x00000000;
inline constexpr uint32_t kFlashSize = 256 * 1024;
inline constexpr uint32_t kSramBase = 0x20000000;
inline constexpr uint32_t kSramSize = 32 * 1024;
inline constexpr uint32_t kPeripheralBase = 0x40000000;
inline constexpr uint32_t kPeripheralSize = 0x00100000;
inline constexpr uint32_t kSystemControlBase = 0xE000E000;
inline constexpr uint32_t kSystemControlSize = 0x1000;

}  // namespace pil
