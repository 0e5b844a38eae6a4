// The error every model raises for an access the chip would not answer: an address with no
// register behind it, a peripheral whose clock is off, an unaligned or odd-sized access.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim::chip {

struct BusFault : std::runtime_error {
  BusFault(uint32_t address, bool write, const std::string& reason);
  uint32_t address;
  bool write;
};

// "0x4000C000"
std::string hex32(uint32_t value);

[[noreturn]] void bus_fault(uint32_t address, bool write, const std::string& reason);

}  // namespace sim::chip
