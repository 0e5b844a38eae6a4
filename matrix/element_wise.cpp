// The element-wise loops on the PC: the plain loops.
#include "matrix/element_wise.h"

extern "C" void Add_Elements(const double (*x)[6], const double (*y)[6], uint32_t rows,
                             uint32_t columns, double (*z)[6]) {
  for (uint32_t r = 0; r < rows; r++) {
    for (uint32_t c = 0; c < columns; c++) z[r][c] = x[r][c] + y[r][c];
  }
}

extern "C" void Subtract_Elements(const double (*x)[6], const double (*y)[6], uint32_t rows,
                                  uint32_t columns, double (*z)[6]) {
  for (uint32_t r = 0; r < rows; r++) {
    for (uint32_t c = 0; c < columns; c++) z[r][c] = x[r][c] - y[r][c];
  }
}

extern "C" void Scale_Elements(const double (*x)[6], uint32_t rows, uint32_t columns, double y,
                               double (*z)[6]) {
  for (uint32_t r = 0; r < rows; r++) {
    for (uint32_t c = 0; c < columns; c++) z[r][c] = x[r][c] * y;
  }
}

extern "C" void Transpose_Elements(const double (*x)[6], uint32_t rows, uint32_t columns,
                                   double (*y)[6]) {
  for (uint32_t r = 0; r < columns; r++) {
    for (uint32_t c = 0; c < rows; c++) y[r][c] = x[c][r];
  }
}
