// A firmware image running on the virtual chip: natively in the host build, or as the real ARM
// image in the emulator. The bench (plant, operator writes, trace, replay) drives either one
// through this interface, so both give their results through the same code.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/state_table.h"

namespace sim::chip {
class Chip;
}

namespace sim::bench {

// A variable's element type: the state table's own, so a table entry needs no translation.
using VarType = state_table::Type;

// One variable of the firmware's state, found by its plain name. Arrays are rows x cols of
// elements stored row-major; scalars have rows = cols = 1.
struct VarInfo {
  std::string name;
  VarType type;
  unsigned rows = 1;
  unsigned cols = 1;
};

unsigned size_of(VarType type);

// An element's bytes at `memory`, little-endian, zero-extended to 64 bits: one fixed-size load
// per type.
inline uint64_t Load_Element(const void* memory, VarType type) {
  switch (type) {
    case VarType::U8:
      return *static_cast<const uint8_t*>(memory);
    case VarType::I32:
    case VarType::U32: {
      uint32_t bits;
      std::memcpy(&bits, memory, sizeof bits);
      return bits;
    }
    case VarType::F64: {
      uint64_t bits;
      std::memcpy(&bits, memory, sizeof bits);
      return bits;
    }
  }
  return 0;
}

// The firmware stopped itself (a fault loop), or start-up never reached its idle loop; what()
// says where the bench was. The host build's machine and the emulated image both throw it.
struct FirmwareStopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Machine {
 public:
  virtual ~Machine() = default;

  virtual sim::chip::Chip& chip() = 0;

  // Every variable of the firmware's state that can be read or written by name.
  virtual const std::vector<VarInfo>& variables() const = 0;
  const VarInfo* find(const std::string& name) const;

  // Raw element access: the element's bytes, little-endian, zero-extended to 64 bits.
  virtual uint64_t read_raw(const VarInfo& var, unsigned index) = 0;
  virtual void write_raw(const VarInfo& var, unsigned index, uint64_t bits) = 0;
  // Where an element lives in this process's memory, when it does (the host build's variables);
  // nullptr when it must be read through read_raw (an emulated image). The trace reads a hundred
  // elements a tick straight from there.
  virtual const void* element_memory(const VarInfo& var, unsigned index) const {
    (void)var;
    (void)index;
    return nullptr;
  }

  // Reset: start values in place, then main runs its start-up sequence up to its idle loop.
  // Writes made between reset() and boot() land before main starts.
  virtual void reset() = 0;
  virtual void boot() = 0;

  // Let `clocks` processor clocks pass, taking every SysTick interrupt that falls due. The hooks
  // run just before a SysTick handler starts and just after it returns; `tick` counts handler
  // entries from 1.
  virtual void run(uint64_t clocks) = 0;
  std::function<void(uint64_t tick)> before_tick;
  std::function<void(uint64_t tick)> after_tick;

  // SysTick handlers entered since boot.
  virtual uint64_t ticks() const = 0;
};

}  // namespace sim::bench
