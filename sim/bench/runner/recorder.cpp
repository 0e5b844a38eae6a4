/*
 * Looks up the traced firmware variables once, at construction, and then reads them through the
 * kept pointers to fill one record per tick. The session calls it after each tick's handler and
 * adds the motor's current and speed itself.
 */
#include "sim/bench/runner/recorder.h"

#include <stdexcept>
#include <string>

#include "sim/chip/chip.h"

namespace sim::bench {

Recorder::Recorder(Machine& machine) : machine_(machine) {
  for (size_t n = 0; n < kMotorctlListSize; n++) {
    const ListedVariable& listed = kMotorctlList[n];
    // Untraced variables keep a null slot. Slots follow the list's order and are read by enum
    // value, so the two orders must match.
    if (!listed.traced) continue;
    vars_[n] = machine.find(listed.name);
    if (!vars_[n])
      throw std::runtime_error(std::string("the firmware has no variable ") + listed.name);
  }
}

TickRecord Recorder::record(uint64_t tick, double time_s) {
  using V = MotorctlVariable;
  TickRecord r{};
  r.tick = tick;
  r.time_s = time_s;
  r.controller = u8<V::Controller>();
  r.velocity_position = u8<V::Velocity_Position>();
  r.velocity_model = u8<V::Velocity_Model>();
  r.position_model = u8<V::Position_Model>();
  r.set_frequency = i32<V::Set_Frequency>();
  r.set_position = i32<V::Set_Position>();
  r.frequency = i32<V::Frequency>();
  r.position = i32<V::Position>();
  r.out = f64<V::out>();
  r.out_real = f64<V::out_real>();
  // The estimate's column 0.
  constexpr ListedVariable theta = Listed(V::theta);
  static_assert(theta.rows == sizeof r.theta / sizeof r.theta[0]);
  // Elements lie row by row, so stepping by the column count stays in column 0: with 3 columns,
  // indexes 0, 3, 6.
  for (unsigned row = 0; row < theta.rows; row++) r.theta[row] = f64<V::theta>(row * theta.cols);
  r.compare = machine_.chip().pwm_match();
  r.pd2 = machine_.chip().pin('D', 2);
  return r;
}

}  // namespace sim::bench
