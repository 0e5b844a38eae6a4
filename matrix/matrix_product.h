// The multiply-add kernel of the matrix routines: the product of two 6-column stores.
#pragma once

#include <cstdint>

extern "C" {
// z (m x q) = x (m x p) * y (p x q), entry by entry, row by row: each entry summed as the plain
// loop `for (s = 0; s < p; s++) sum = sum + x[r][s] * y[s][c];` computes it, each product
// rounded to a double and then each sum, in increasing s. The first entry's sum starts from
// `sum`, every other one from +0.0. z must differ from x and y.
//
// On the PC it is that loop (matrix_product.cpp). On the chip it is one routine
// (board/soft_double/matrix_product.S) that runs the double routines' own code for each
// term without calling them, so both builds give the same bits.
void Matrix_Product(double sum, const double (*x)[6], const double (*y)[6], double (*z)[6],
                    uint32_t m, uint32_t p, uint32_t q);
}
