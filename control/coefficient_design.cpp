// Model-reference pole placement with cancellation of the plant's zeros: R = B/b1,
// A + b1 q^-1 S = Am, T = Bm/b1, so the closed loop follows y = q^-1 Bm/Am r. The solution is
// written out as closed formulas; the reference model is one of three fixed sets.
#include "control/control_steps.h"
#include "core/Systick.h"
#include "estimation/estimator.h"

namespace {

// Critically damped second-order reference models with unit static gain: the zero-order-hold
// discretisation of w^2 / (s + w)^2 at the 5 ms tick, Am = (1 - rho q^-1)^2 with rho = exp(-wT),
// so am1 = -2 rho and am2 = rho^2. Each places a double pole of the closed loop at rho. The
// design also cancels the plant's zeros (R = B/b1): the roots of B are poles of the command, not
// of y / r.
struct ReferenceModel {
  double am1, am2, bm0, bm1;
};
// wT = 20: double pole at exp(-20) = 2.06e-9, practically dead-beat (y(k) close to r(k-1)).
constexpr ReferenceModel kFastVelocity{-4.12230724487735e-09, 4.24835425529272e-18,
                                       0.999999956715774, 3.91619188305815e-08};
// wT = 200: double pole at exp(-200) = 1.38e-87, practically dead-beat as well.
constexpr ReferenceModel kFastPosition{-2.76779305358719e-87, 1.91516959667544e-174,
                                       0.999999999999999, 2.75395408819753e-85};
// wT = 0.01 (w = 2 rad/s): double pole at exp(-0.01) = 0.99005, a time constant of 100 ticks
// (0.5 s). Shared by both loops.
constexpr ReferenceModel kSlow{-1.98009966749834, 0.980198673306755, 4.96679133402659e-05,
                               4.93378950789292e-05};

// A = 1 + a1 q^-1 + a2 q^-2, B = b1 + b2 q^-1. The names are references into theta, so each
// formula is the same subtraction and division, in the same order, as written on its elements.
void Design_Velocity(const ReferenceModel& m) {
  const double &a1 = theta[0][0], &a2 = theta[1][0], &b1 = theta[2][0], &b2 = theta[3][0];
  s0 = (m.am1 - a1) / b1;
  s1 = (m.am2 - a2) / b1;
  t0 = m.bm0 / b1;
  t1 = m.bm1 / b1;
  r1 = b2 / b1;
}

// A = 1 + a1 q^-1 + a2 q^-2 + a3 q^-3, B = b1 + b2 q^-1 + b3 q^-2. A + b1 q^-1 S = Am has no
// q^-3 term on the right, hence s2 = -a3 / b1 (the negation is exact).
void Design_Position(const ReferenceModel& m) {
  const double &a1 = theta[0][0], &a2 = theta[1][0], &a3 = theta[2][0];
  const double &b1 = theta[3][0], &b2 = theta[4][0], &b3 = theta[5][0];
  r1 = b2 / b1;
  r2 = b3 / b1;
  t0 = m.bm0 / b1;
  t1 = m.bm1 / b1;
  s0 = (m.am1 - a1) / b1;
  s1 = (m.am2 - a2) / b1;
  s2 = (-a3) / b1;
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
