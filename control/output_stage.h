// The output stage every control law ends with.
#pragma once

// Applied to the signed command in `out`: the direction line, the limit to +-999, the compare
// value in `out_int` and the PWM. Afterwards `out_temp` holds the limited signed command and
// `out` its magnitude; the caller puts `out_temp` back into `out` where its bookkeeping says so.
void Output_Stage();
