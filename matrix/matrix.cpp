#include "matrix/matrix.h"

uint32_t i = 0;
uint32_t j = 0;
uint32_t k = 0;
double Temp_mul = 0.0;

void Multiply_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6], uint8_t p, uint8_t q,
                     double z[][6]) {
  (void)n;  // the inner length is taken from y's rows
  for (i = 0; i < m; i++) {
    for (j = 0; j < q; j++) {
      // Summed from +0.0 in increasing k, each product rounded before it is added.
      for (k = 0; k < p; k++) {
        Temp_mul = Temp_mul + x[i][k] * y[k][j];
      }
      z[i][j] = Temp_mul;
      Temp_mul = 0.0;
    }
  }
}

void Add_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]) {
  for (i = 0; i < m; i++) {
    for (j = 0; j < n; j++) {
      z[i][j] = x[i][j] + y[i][j];
    }
  }
}

void Sub_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]) {
  for (i = 0; i < m; i++) {
    for (j = 0; j < n; j++) {
      z[i][j] = x[i][j] - y[i][j];
    }
  }
}

void Multiply_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]) {
  for (i = 0; i < m; i++) {
    for (j = 0; j < n; j++) {
      z[i][j] = x[i][j] * y;
    }
  }
}

void Divide_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]) {
  for (i = 0; i < m; i++) {
    for (j = 0; j < n; j++) {
      z[i][j] = x[i][j] / y;
    }
  }
}

void Tranpose_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6]) {
  for (i = 0; i < n; i++) {
    for (j = 0; j < m; j++) {
      y[i][j] = x[j][i];
    }
  }
}
