// The element-wise division of the matrix routines: a block of a 6-column store divided by one
// value.
#pragma once

#include <cstdint>

extern "C" {
// z[r][c] = x[r][c] / y for the leading rows x columns block, row by row, each a true division
// rounded to a double; z may be x. On the PC it is the plain loops (divide_elements.cpp). On the
// chip it is one routine (board/soft_double/divide_elements.S) that prepares y once and
// runs __aeabi_ddiv's own code on each x from there, so both builds give the same bits.
void Divide_Elements(double y, const double (*x)[6], double (*z)[6], uint32_t rows,
                     uint32_t columns);
}
