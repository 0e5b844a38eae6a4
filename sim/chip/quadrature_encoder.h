// A quadrature encoder interface (QEI1): position counter wrapping at its maximum, direction,
// and the velocity timer that latches the number of edges counted in each period.
//
// The shaft is fed in as signed edge counts (every edge of both phases); the interface counts
// them as its capture mode asks. The index input is not modelled, so the counter always wraps
// at MAXPOS, whatever RESMODE says.
#pragma once

#include <cstdint>
#include <string>

#include "sim/chip/register_write.h"

namespace sim::chip {

class QuadratureEncoder {
 public:
  QuadratureEncoder(std::string name, uint32_t base);

  uint32_t read(uint32_t offset) const;
  void write(uint32_t offset, RegisterWrite w);
  // `clocked`: the interface's clock gate is open; without its clock nothing counts.
  void advance(uint64_t clocks, bool clocked);
  void count_edges(int64_t edges, bool clocked);
  // Clocks until the running velocity period ends; UINT64_MAX when none runs.
  uint64_t clocks_to_period_end(bool clocked) const;

  // Direct settings for tests and replay, past the register interface. While the readings are
  // held, the shaft's edges and the velocity timer leave POS, SPEED and the direction alone, so
  // values set here stay until set again.
  void hold_readings(bool hold) { hold_ = hold; }
  bool holding_readings() const { return hold_; }
  // A what-if of the bench: the velocity timer leaves SPEED alone, so that the bench can set it
  // every tick (set_velocity_count) while position and direction count on as usual.
  void hold_speed(bool hold) { hold_speed_ = hold; }
  bool holding_speed() const { return hold_speed_; }
  void set_position(uint32_t position) { pos_ = position; }
  void set_velocity_count(uint32_t count) { speed_ = count; }
  void set_direction(int direction);

  uint32_t interrupt_status() const { return ris_ & inten_; }
  uint32_t position() const { return pos_; }
  uint32_t speed() const { return speed_; }

 private:
  bool enabled() const { return (ctl_ & 1u) != 0; }
  bool velocity_running() const;
  [[noreturn]] void no_register(uint32_t offset, bool write) const;

  std::string name_;
  uint32_t base_;
  uint32_t ctl_ = 0;
  bool backward_ = false;
  uint32_t pos_ = 0;
  uint32_t maxpos_ = 0;
  uint32_t load_ = 0;
  uint64_t period_phase_ = 0;  // clocks into the running velocity period
  uint32_t count_ = 0;         // edges of the running period, after the pre-divider
  uint32_t speed_ = 0;         // edges of the last completed period
  uint32_t inten_ = 0;
  uint32_t ris_ = 0;
  bool hold_ = false;
  bool hold_speed_ = false;

  int64_t shaft_edges_ = 0;    // every edge the shaft has made, for the counting divisor
  uint64_t prediv_edges_ = 0;  // edges not yet worth a velocity count
};

}  // namespace sim::chip
