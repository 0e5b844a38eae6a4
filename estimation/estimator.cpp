#include "estimation/estimator.h"

#include "core/Systick.h"

double theta[6][6] = {};
double P[6][6] = {};
double L[6][6] = {};
double phi[6][6] = {};
double phiT[6][6] = {};
double temp[6][6] = {};
double temp2[6][6] = {};
double numerator[6][6] = {};
double denominator[6][6] = {};
double epsilon = 0.0;
double lamda = 0.98;
double lamda_predict = 100.0;
double phiTPphi = 0.0;
double trace_P = 0.0;

namespace {

constexpr double kVelocityLamdaFloor = 0.98;
constexpr double kPositionLamdaFloor = 0.97;

void Fill_Regressor_Velocity() {
  phi[0][0] = -static_cast<double>(pre_Frequency);
  phi[1][0] = -static_cast<double>(pre_pre_Frequency);
  phi[2][0] = pre_out;
  phi[3][0] = pre_pre_out;
}

void Fill_Regressor_Position() {
  phi[0][0] = -static_cast<double>(pre_Position);
  phi[1][0] = -static_cast<double>(pre_pre_Position);
  phi[2][0] = -static_cast<double>(pre_pre_pre_Position);
  phi[3][0] = pre_out;
  phi[4][0] = pre_pre_out;
  phi[5][0] = pre_pre_pre_out;
}

void Shift_Histories_Velocity() {
  pre_pre_Frequency = pre_Frequency;
  pre_Frequency = Frequency;
  pre_pre_out = pre_out;
  pre_out = out;
  pre_Set_Frequency = Set_Frequency;
}

void Shift_Histories_Position() {
  pre_pre_pre_Position = pre_pre_Position;
  pre_pre_Position = pre_Position;
  pre_Position = Position;
  pre_pre_pre_out = pre_pre_out;
  pre_pre_out = pre_out;
  pre_out = out;
  pre_pre_Set_Position = pre_Set_Position;
  pre_Set_Position = Set_Position;
  pre_Error_value = Error_value;
}

}  // namespace

// One step of recursive least squares with forgetting lambda (`lamda`), under either strategy:
//
//   eps   = y - phi' theta                      a-priori prediction error
//   L     = P phi / (d + phi' P phi)            gain
//   P     = (P - L phi' P) / lambda             covariance
//   theta = theta + L eps                       estimate
//
// P is the inverse of R, the weighted sum of phi phi' over the past samples. Constant strategy,
// d = lambda: the past is discounted first and then this sample added, R = lambda R + phi phi';
// inverting that by the matrix inversion lemma gives the gain's lambda + phi' P phi. Variable
// strategy, d = 1: this sample is added with weight 1 and then the whole sum discounted,
// R = lambda (R + phi phi'), because this step's lambda = 1 - eps^2 / ((1 + phi' P phi)
// lamda_predict) needs the gain's denominator first; a common factor on R leaves the
// least-squares estimate where it is, so the gain divides by 1 + phi' P phi and only P takes the
// 1 / lambda. The matrix calls below carry the four lines out in this order (numerator = P phi,
// temp = phi' P, temp2 = L phi' P).
void Estimation_Algorithm() {
  const bool position_model = (Velocity_Position == 1);
  const bool variable_forgetting = (Forgetting_Type == 1);
  const uint8_t n = position_model ? 6 : 4;
  const uint8_t b1_row = position_model ? 3 : 2;
  const double lamda_floor = position_model ? kPositionLamdaFloor : kVelocityLamdaFloor;

  if (position_model) {
    Fill_Regressor_Position();
  } else {
    Fill_Regressor_Velocity();
  }
  Tranpose_Matrix(phi, n, 1, phiT);

  // A-priori prediction error, from theta before this update.
  Multiply_Matrix(phiT, 1, n, theta, n, 1, temp);
  const double y = position_model ? static_cast<double>(Position) : static_cast<double>(Frequency);
  epsilon = y - temp[0][0];

  Multiply_Matrix(P, n, n, phi, n, 1, numerator);  // P phi
  Multiply_Matrix(phiT, 1, n, P, n, n, temp);      // phi' P, kept for the covariance update
  Multiply_Matrix(temp, 1, n, phi, n, 1, denominator);
  if (variable_forgetting) {
    phiTPphi = denominator[0][0];
    denominator[0][0] = denominator[0][0] + 1.0;
  } else {
    denominator[0][0] = denominator[0][0] + lamda;
  }
  Divide_Matrix_Vector(numerator, n, 1, denominator[0][0], L);

  if (variable_forgetting) {
    double q = epsilon * epsilon;
    q = q / (phiTPphi + 1.0);
    q = q / lamda_predict;
    lamda = 1.0 - q;
    if (lamda > 1.0) {
      lamda = 1.0;
    }
    if (lamda < lamda_floor) {
      lamda = lamda_floor;
    }
  }

  Multiply_Matrix(L, n, 1, temp, 1, n, temp2);  // L phi' P
  Sub_Matrix(P, temp2, n, n, temp);
  Divide_Matrix_Vector(temp, n, n, lamda, P);
  Multiply_Matrix_Vector(L, n, 1, epsilon, temp);
  Add_Matrix(theta, temp, n, 1, theta);

  if (position_model) {
    Shift_Histories_Position();
  } else {
    Shift_Histories_Velocity();
  }

  trace_P = P[0][0];
  for (uint8_t d = 1; d < n; d++) {
    trace_P = trace_P + P[d][d];
  }

  // The coefficient design divides by b1: never leave it at exactly zero of either sign.
  if (theta[b1_row][0] == 0.0) {
    theta[b1_row][0] = 1.0;
  }
}
