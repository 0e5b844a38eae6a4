// On-line identification of the motor model by recursive least squares with a constant or a
// variable forgetting factor, one update per adaptive tick.
//
// Velocity model (4 parameters): y(k) = -a1 y(k-1) - a2 y(k-2) + b1 u(k-1) + b2 u(k-2)
// Position model (6 parameters): y(k) = -a1 y(k-1) - a2 y(k-2) - a3 y(k-3)
//                                       + b1 u(k-1) + b2 u(k-2) + b3 u(k-3)
// theta holds [a1 a2 b1 b2] or [a1 a2 a3 b1 b2 b3] in column 0.
#pragma once

#include "matrix/matrix.h"

extern double theta[6][6];
extern double P[6][6];
extern double L[6][6];
extern double phi[6][6];
extern double phiT[6][6];
extern double temp[6][6];
extern double temp2[6][6];
extern double numerator[6][6];
extern double denominator[6][6];
extern double epsilon;
extern double lamda;
extern double lamda_predict;
extern double phiTPphi;
extern double trace_P;

// One update from this tick's measurement and applied command, then the history shift.
void Estimation_Algorithm();
