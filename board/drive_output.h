// Motor drive: PWM magnitude on PF1 (Timer0 timer B, inverted, load 1000), direction on PD2,
// and the tick's timing pulse on PD3. The board offers the lines and the compare value; what a
// command means on them is the control side's output stage.
#pragma once

#include <cstdint>

#include "board/driver_ops.h"
#include "board/peripherals.h"

// Start-up: PF1 carries the PWM with compare value 0 (no drive).
void Config_PWM();
// Start-up: PD2 and PD3 outputs, both low; every other port D pin an input, digital function off.
void Config_GPIO();

// Single-bit read-modify-writes of the port D data register through its all-pins address.
void Port_D_Set(unsigned bits);
void Port_D_Clear(unsigned bits);

// The direction line PD2: high drives the shaft the way the encoder counts forward. Inline, as
// is the compare value below: they name a line and a register, and cost the tick nothing.
inline void Direction_Forward() {
  Port_D_Set(periph::kPD2);
}
inline void Direction_Backward() {
  Port_D_Clear(periph::kPD2);
}

// The PWM compare value, 0 .. 999 out of the load of 1000: the drive's magnitude.
inline void PWM_Compare_Set(uint32_t compare) {
  TimerMatchSet(periph::kTimer0Base, periph::kTimerB, compare);
}
