#include "sim/chip/bus_fault.h"

#include <cstdio>

namespace sim::chip {

std::string hex32(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

BusFault::BusFault(uint32_t address_, bool write_, const std::string& reason)
    : std::runtime_error("bus fault: " + std::string(write_ ? "write to " : "read of ") +
                         hex32(address_) + ": " + reason),
      address(address_),
      write(write_) {}

void bus_fault(uint32_t address, bool write, const std::string& reason) {
  throw BusFault(address, write, reason);
}

}  // namespace sim::chip
