// PID velocity step. With these gains the integral increment and the derivative part are zero,
// so each step adds 0.02 x error to the command: an integrating controller whose state is the
// limited command itself.
#include "board/encoder_input.h"
#include "control/control_steps.h"
#include "control/output_stage.h"
#include "control/telemetry_report.h"
#include "core/Systick.h"

namespace {
// As in the position step: the incremental form's "proportional" term, summed over the steps the
// integral weight per step.
constexpr double kIntegralWeightPerStep = 0.02;
constexpr double kIntegralIncrement = 0.0;
constexpr double kDerivativePart = 0.0;
}  // namespace

void PID_Velocity() {
  Frequency = Encoder_Velocity();
  Error_value = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(Set_Frequency) -
                                                         static_cast<uint32_t>(Frequency)));
  P_part = Error_value * kIntegralWeightPerStep;
  I_part = I_part + kIntegralIncrement;
  D_part = kDerivativePart;
  out = out + ((P_part + I_part) + D_part);
  Output_Stage();
  pre_Error_value = Error_value;
  out = out_temp;
  Send2PC();
}
