// What the session keeps of each tick (a TickRecord, for the CSV, the plot and the summary), read
// from the firmware's variables by their names in motorctl's variable list.
#pragma once

#include <array>
#include <cstdint>

#include "sim/bench/machine/machine.h"
#include "sim/bench/machine/motorctl_variables.h"
#include "sim/bench/outputs/tick_record.h"
#include "sim/bench/machine/variable_values.h"

namespace sim::bench {

class Recorder {
 public:
  // Throws std::runtime_error when the machine lacks one of the list's traced variables.
  explicit Recorder(Machine& machine);

  int32_t set_frequency() { return i32<MotorctlVariable::Set_Frequency>(); }
  int32_t set_position() { return i32<MotorctlVariable::Set_Position>(); }

  TickRecord record(uint64_t tick, double time_s);

 private:
  // An element of a traced variable, the ones every machine has (checked when compiled).
  template <MotorctlVariable var>
  uint64_t raw(unsigned index = 0) {
    static_assert(Listed(var).traced, "the recorder reads traced variables only");
    return machine_.read_raw(*vars_[static_cast<unsigned>(var)], index);
  }
  template <MotorctlVariable var>
  int32_t i32() {
    return static_cast<int32_t>(static_cast<uint32_t>(raw<var>()));
  }
  template <MotorctlVariable var>
  uint8_t u8() {
    return static_cast<uint8_t>(raw<var>());
  }
  template <MotorctlVariable var>
  double f64(unsigned index = 0) {
    return As_Double(raw<var>(index));
  }

  Machine& machine_;
  std::array<const VarInfo*, kMotorctlListSize> vars_{};  // the traced ones
};

}  // namespace sim::bench
