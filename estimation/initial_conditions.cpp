#include "estimation/initial_conditions.h"

#include "estimation/estimator.h"

void Initial_Condition_Velocity() {
  theta[0][0] = -0.63;  // a1
  theta[1][0] = 0.3;    // a2
  theta[2][0] = 0.3;    // b1
  theta[3][0] = 0.3;    // b2
  P[0][0] = 1000.0;
  P[1][1] = 1000.0;
  P[2][2] = 1000.0;
  P[3][3] = 1000.0;
  trace_P = 4000.0;
}

void Initial_Condition_Position() {
  theta[0][0] = -1.0;  // a1
  theta[1][0] = 0.5;   // a2
  theta[2][0] = 0.5;   // a3
  theta[3][0] = 1.0;   // b1
  theta[4][0] = 0.5;   // b2
  theta[5][0] = 0.5;   // b3
  P[0][0] = 1000.0;
  P[1][1] = 1000.0;
  P[2][2] = 1000.0;
  P[3][3] = 1000.0;
  P[4][4] = 1000.0;
  P[5][5] = 1000.0;
  trace_P = 6000.0;
}
