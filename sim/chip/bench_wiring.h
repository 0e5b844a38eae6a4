// How the bench is wired to the chip, as a board file wires its devices: the motor's drive is
// the PWM of Timer0 B on PF1 (T0CCP1) with its direction on PD2; the shaft's encoder feeds QEI1,
// and a replay or a what-if sets QEI1's readings past its register interface.
//
// The chip itself knows none of this: it models registers and pins. What the bench keeps in a
// model across a reset (the holds here) is the model's to keep.
#pragma once

#include <cstdint>

#include "sim/chip/chip.h"

namespace sim::chip {

class BenchWiring {
 public:
  explicit BenchWiring(Chip& chip) : chip_(chip) {}

  // The drive as the motor sees it: the PWM's duty while Timer0 B runs in PWM mode and PF1 is
  // routed to it, 0 otherwise.
  bool drive_running() const;
  double drive_duty() const;
  // The direction line: high drives the shaft the way the encoder counts forward.
  bool drive_direction() const { return chip_.pin(kDirectionPort, kDirectionPin); }

  // The shaft moved by `edges` edges of both phases (sign = direction).
  void shaft_edges(int64_t edges) { chip_.qei_count_edges(edges); }

  // Replay: the readings come only from the set_encoder_* calls, not from edges or the timer.
  void hold_encoder_readings(bool hold) { chip_.qei1().hold_readings(hold); }
  // What-if: SPEED only changes by set_encoder_velocity_count; position and direction count on.
  void hold_encoder_speed(bool hold) { chip_.qei1().hold_speed(hold); }
  void set_encoder_position(uint32_t position) { chip_.qei1().set_position(position); }
  void set_encoder_velocity_count(uint32_t count) { chip_.qei1().set_velocity_count(count); }
  void set_encoder_direction(int direction) { chip_.qei1().set_direction(direction); }

 private:
  static constexpr char kDrivePort = 'F';
  static constexpr unsigned kDrivePin = 1;
  static constexpr char kDirectionPort = 'D';
  static constexpr unsigned kDirectionPin = 2;

  Chip& chip_;
};

}  // namespace sim::chip
