// Run-time start-up of a firmware image on the chip, between reset and main: the initialised
// variables get their start values from flash, the rest of RAM's variables are zeroed, and the
// FPU is opened before any code can touch it. No static constructors run: the firmware has
// none (the linker script checks).
#pragma once

#include <cstdint>

#include "board/hw_register.h"

// Provided by the linker script.
extern "C" uint32_t __data_load;
extern "C" uint32_t __data_start;
extern "C" uint32_t __data_end;
extern "C" uint32_t __bss_start;
extern "C" uint32_t __bss_end;

inline void Runtime_Startup() {
  constexpr uint32_t kCpacr = 0xE000ED88;
  constexpr uint32_t kCpacrFullAccessCp10Cp11 = 0x00F00000;
  // The empty statements keep the compiler from turning the loops into calls of the C library's
  // memcpy and memset (about 470 bytes of flash for a copy made once). The start values are a few
  // words, copied one at a time; the zeroed variables are kilobytes, four words a step.
  const uint32_t* src = &__data_load;
  for (uint32_t* dst = &__data_start; dst < &__data_end; ++dst, ++src) {
    *dst = *src;
    __asm volatile("" ::: "memory");
  }
  uint32_t* dst = &__bss_start;
  for (; dst + 4 <= &__bss_end; dst += 4) {
    dst[0] = dst[1] = dst[2] = dst[3] = 0;
    __asm volatile("" ::: "memory");
  }
  for (; dst < &__bss_end; ++dst) {
    *dst = 0;
    __asm volatile("" ::: "memory");
  }
  hw_write32(kCpacr, hw_read32(kCpacr) | kCpacrFullAccessCp10Cp11);
}
