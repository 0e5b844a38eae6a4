// Model-reference pole placement with cancellation of the plant's zeros: R = B/b1,
// A + b1 q^-1 S = Am, T = Bm/b1, so the closed loop follows y = q^-1 Bm/Am r. The solution is
// written out as closed formulas; the reference model is one of three fixed sets.
#include "control/control_steps.h"
#include "core/Systick.h"
#include "estimation/estimator.h"

namespace {

// Critically damped second-order reference models with unit static gain.
struct ReferenceModel {
  double am1, am2, bm0, bm1;
};
constexpr ReferenceModel kFastVelocity{-4.12230724487735e-09, 4.24835425529272e-18,
                                       0.999999956715774, 3.91619188305815e-08};
constexpr ReferenceModel kFastPosition{-2.76779305358719e-87, 1.91516959667544e-174,
                                       0.999999999999999, 2.75395408819753e-85};
constexpr ReferenceModel kSlow{-1.98009966749834, 0.980198673306755, 4.96679133402659e-05,
                               4.93378950789292e-05};

void Design_Velocity(const ReferenceModel& m) {
  s0 = (m.am1 - theta[0][0]) / theta[2][0];
  s1 = (m.am2 - theta[1][0]) / theta[2][0];
  t0 = m.bm0 / theta[2][0];
  t1 = m.bm1 / theta[2][0];
  r1 = theta[3][0] / theta[2][0];
}

void Design_Position(const ReferenceModel& m) {
  r1 = theta[4][0] / theta[3][0];
  r2 = theta[5][0] / theta[3][0];
  t0 = m.bm0 / theta[3][0];
  t1 = m.bm1 / theta[3][0];
  s0 = (m.am1 - theta[0][0]) / theta[3][0];
  s1 = (m.am2 - theta[1][0]) / theta[3][0];
  s2 = (-theta[2][0]) / theta[3][0];
}

}  // namespace

// Each selector is read afresh for each test; any value but 1 or 2 leaves the coefficients.
void Model_Velocity() {
  if (Velocity_Model == 1) {
    Design_Velocity(kFastVelocity);
  }
  if (Velocity_Model == 2) {
    Design_Velocity(kSlow);
  }
}

void Model_Position() {
  if (Position_Model == 1) {
    Design_Position(kFastPosition);
  }
  if (Position_Model == 2) {
    Design_Position(kSlow);
  }
}
