// A firmware image running on the virtual chip: natively in the host build, or as the real ARM
// image in the emulator. The bench (plant, operator writes, trace, replay) drives either one
// through this interface, so both give their results through the same code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim::chip {
class Chip;
}

namespace sim::bench {

enum class VarType { U8, I32, U32, F64 };

// One variable of the firmware's state, found by its plain name. Arrays are rows x cols of
// elements stored row-major; scalars have rows = cols = 1.
struct VarInfo {
  std::string name;
  VarType type;
  unsigned rows = 1;
  unsigned cols = 1;
};

unsigned size_of(VarType type);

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
