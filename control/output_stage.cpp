#include "control/output_stage.h"

#include "board/drive_output.h"
#include "core/Systick.h"

namespace {
constexpr double kCommandLimit = 999.0;
}  // namespace

void Output_Stage() {
  // A command that is not a number (a degenerate estimate, or a NaN written into a PID part)
  // drives nothing: it is treated as a command of 0.0, so no conversion below ever sees NaN.
  if (out != out) {
    out = 0.0;
  }
  if (out < 0.0) {
    Direction_Backward();
    if (out < -kCommandLimit) {
      out = -kCommandLimit;
    }
    out_temp = out;
    out = -out;
  } else {
    Direction_Forward();
    if (out > kCommandLimit) {
      out = kCommandLimit;
    }
    out_temp = out;
  }
  // 0.0 <= out <= 999.0 here: the conversion truncates toward zero and is always in range.
  out_int = static_cast<uint32_t>(out);
  PWM_Compare_Set(out_int);
}
