// PID position step. Summed over the steps this is a PI law on the position error: the
// difference term times 7.5 is the proportional part, 0.05 per step the integral part.
#include "board/encoder_input.h"
#include "control/control_steps.h"
#include "control/output_stage.h"
#include "control/telemetry_report.h"
#include "core/Systick.h"

namespace {
// The incremental form's "proportional" term: it multiplies the error into P_part, and summed
// over the steps it weighs the sum of the errors, so it is the integral weight per step.
constexpr double kIntegralWeightPerStep = 0.05;
constexpr double kIntegralIncrement = 0.0;
// The difference term: summed over the steps it is the proportional part, 0.075 x 100 = 7.5.
constexpr double kDerivativeGain = 0.075;
constexpr double kDerivativeFactor = 100.0;
}  // namespace

void PID_Position() {
  Position = Encoder_Position();
  Error_value = static_cast<double>(
      static_cast<int32_t>(static_cast<uint32_t>(Set_Position) - static_cast<uint32_t>(Position)));
  P_part = Error_value * kIntegralWeightPerStep;
  I_part = I_part + kIntegralIncrement;
  // Two multiplications in this order: not one by 7.5, which rounds differently.
  D_part = ((Error_value - pre_Error_value) * kDerivativeGain) * kDerivativeFactor;
  out = out + ((P_part + I_part) + D_part);
  Output_Stage();
  pre_Error_value = Error_value;
  out = out_temp;
  Send2PC();
}
