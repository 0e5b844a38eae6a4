// A quadrature encoder interface (QEI1): position counter wrapping at its maximum, direction,
// and the velocity timer that latches the number of edges counted in each period.
//
// The shaft is fed in as signed edge counts (every edge of both phases); the interface counts
// them as its capture mode asks. The index input is not modelled, so the counter always wraps
// at MAXPOS, whatever RESMODE says.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/chip/register_write.h"

namespace sim::chip {

class QuadratureEncoder {
 public:
  static constexpr unsigned kRegisterCount = 11;

  QuadratureEncoder(std::string name, uint32_t base);

  uint32_t read(uint32_t offset) const;
  void write(uint32_t offset, RegisterWrite w);
  // `clocked`: the interface's clock gate is open; without its clock nothing counts.
  void advance(uint64_t clocks, bool clocked);
  void count_edges(int64_t edges, bool clocked);
  // Registers and counts back to power-on; the holds (the bench's replay and what-if) go on.
  void power_on_reset();
  // Clocks until the running velocity period ends, if its end changes anything (UINT64_MAX
  // otherwise): the edges the shaft makes before it belong to that period's count, and its end
  // raises the timer interrupt. While the readings are held and that interrupt is masked, the
  // end changes nothing a runner needs to stop for.
  uint64_t clocks_to_next_event(bool clocked) const;

  // Direct settings for tests and replay, past the register interface. While the readings are
  // held, the shaft's edges and the velocity timer leave POS, SPEED and the direction alone, so
  // values set here stay until set again.
  void hold_readings(bool hold) { hold_ = hold; }
  bool holding_readings() const { return hold_; }
  // A what-if of the bench: the velocity timer leaves SPEED alone, so that the bench can set it
  // every tick (set_velocity_count) while position and direction count on as usual.
  void hold_speed(bool hold) { hold_speed_ = hold; }
  bool holding_speed() const { return hold_speed_; }
  void set_position(uint32_t position);
  void set_velocity_count(uint32_t count);
  void set_direction(int direction);

  uint32_t interrupt_status() const;  // ISC: RIS & INTEN
  uint32_t position() const;
  uint32_t speed() const;

 private:
  bool enabled() const;
  bool velocity_running() const;
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  std::string name_;
  uint32_t base_;
  // The registers in table order (see quadrature_encoder.cpp). COUNT holds the edges of the
  // running period after the pre-divider, SPEED those of the last completed one.
  std::array<uint32_t, kRegisterCount> regs_;
  bool backward_ = false;      // STAT.DIRECTION
  uint64_t period_phase_ = 0;  // clocks into the running velocity period
  bool hold_ = false;
  bool hold_speed_ = false;

  int64_t shaft_edges_ = 0;    // every edge the shaft has made, for the counting divisor
  uint64_t prediv_edges_ = 0;  // edges not yet worth a velocity count
};

}  // namespace sim::chip
