// Motor drive: PWM magnitude on PF1 (Timer0 timer B, inverted, load 1000), direction on PD2,
// and the tick's timing pulse on PD3.
#pragma once

// Start-up: PF1 carries the PWM with compare value 0 (no drive).
void Config_PWM();
// Start-up: PD2 and PD3 outputs, both low; every other port D pin an input, digital function off.
void Config_GPIO();

// The output stage every control law ends with, applied to the signed command in `out`: the
// direction line, the limit to +-999, the compare value in `out_int` and the timer. Afterwards
// `out_temp` holds the limited signed command and `out` its magnitude; the caller puts
// `out_temp` back into `out` where its bookkeeping says so.
void Output_Stage();

// Single-bit read-modify-writes of the port D data register through its all-pins address.
void Port_D_Set(unsigned bits);
void Port_D_Clear(unsigned bits);
