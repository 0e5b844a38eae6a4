// The element-wise loops of the matrix routines on 6-column stores: the sum, the difference and
// the product by one value of a block, and its transpose.
#pragma once

#include <cstdint>

extern "C" {
// z[r][c] = x[r][c] + y[r][c] for the leading rows x columns block, row by row, each sum rounded
// to a double; z may be x or y.
void Add_Elements(const double (*x)[6], const double (*y)[6], uint32_t rows, uint32_t columns,
                  double (*z)[6]);
// z[r][c] = x[r][c] - y[r][c], as Add_Elements.
void Subtract_Elements(const double (*x)[6], const double (*y)[6], uint32_t rows, uint32_t columns,
                       double (*z)[6]);
// z[r][c] = x[r][c] * y, as Add_Elements; z may be x.
void Scale_Elements(const double (*x)[6], uint32_t rows, uint32_t columns, double y,
                    double (*z)[6]);
// y[r][c] = x[c][r] for r < columns and c < rows: y (columns x rows) is the transpose of x
// (rows x columns), row by row of y; y must differ from x.
void Transpose_Elements(const double (*x)[6], uint32_t rows, uint32_t columns, double (*y)[6]);
}
// On the PC these are the plain loops (element_wise.cpp). On the chip they are routines
// (board/soft_double/element_wise.S) that walk the stores with pointers and call
// __aeabi_dadd (the difference with y's sign flipped, as __aeabi_dsub does) and __aeabi_dmul for
// each element, so both builds give the same bits.
