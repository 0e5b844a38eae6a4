// Adaptive step, control half: R(q^-1) u(k) = T(q^-1) r(k) - S(q^-1) y(k), with coefficients
// designed from the estimate the previous tick left. The histories are those of the previous
// adaptive tick; the estimator shifts them after this step.
#include "board/encoder_input.h"
#include "control/control_steps.h"
#include "control/output_stage.h"
#include "core/Systick.h"

namespace {

void Velocity_Law() {
  Model_Velocity();
  Frequency = Encoder_Velocity();
  double x = -(r1 * pre_out);
  x = x + Set_Frequency * t0;
  x = x + pre_Set_Frequency * t1;
  x = x - Frequency * s0;
  x = x - pre_Frequency * s1;
  out = x;
  out_real = x;
}

void Position_Law() {
  // Formed from the position of the previous position-loop tick, before this tick's reading.
  Error_value = static_cast<double>(
      static_cast<int32_t>(static_cast<uint32_t>(Set_Position) - static_cast<uint32_t>(Position)));
  Model_Position();
  Position = Encoder_Position();
  double x = -(r1 * pre_out);
  x = x - r2 * pre_pre_out;
  x = x + Set_Position * t0;
  x = x + pre_Set_Position * t1;
  x = x - Position * s0;
  x = x - pre_Position * s1;
  x = x - pre_pre_Position * s2;
  out = x;
  out_real = x;
}

}  // namespace

void MRC_Design() {
  if (Velocity_Position == 1) {
    Position_Law();
  } else {
    Velocity_Law();
  }
  Output_Stage();
  out = out_temp;
}
