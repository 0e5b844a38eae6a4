// The one way firmware code touches a peripheral register.
//
// On the chip a register access is a 32-bit volatile load or store. In the host build the same
// calls go to the virtual chip's bus, so the driver operations above this line are identical in
// both builds.
#pragma once

#include <cstdint>

#if defined(MOTORCTL_TARGET)

inline uint32_t hw_read32(uint32_t address) {
  return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address));
}

inline void hw_write32(uint32_t address, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address)) = value;
}

#else

uint32_t hw_read32(uint32_t address);
void hw_write32(uint32_t address, uint32_t value);

#endif

// `word` with the bits under `mask` replaced by those of `value`; the bits of `value` outside
// `mask` are dropped.
constexpr uint32_t with_field(uint32_t word, uint32_t mask, uint32_t value) {
  return (word & ~mask) | (value & mask);
}

// Read-modify-write helpers for single bits or fields of a register.
inline void hw_write_field(uint32_t address, uint32_t mask, uint32_t value) {
  hw_write32(address, with_field(hw_read32(address), mask, value));
}

inline void hw_set_bits(uint32_t address, uint32_t bits) {
  hw_write32(address, hw_read32(address) | bits);
}

inline void hw_clear_bits(uint32_t address, uint32_t bits) {
  hw_write32(address, hw_read32(address) & ~bits);
}
