// Double-precision matrix routines on fixed 6x6 stores, for the recursive least-squares
// estimator. Each routine reads and writes only the leading block its sizes describe.
// Column vectors live in column 0, row vectors in row 0, a 1x1 result in [0][0].
#pragma once

#include <cstdint>

using Matrix6 = double[6][6];

// Their loop counters and running sum are shared working variables (matrix_counters.h), left
// after each call as the routines' loops leave them. Not re-entrant; the tick is their only
// caller. The routines keep the names the debugger, the bench's replays and the estimator's
// tests know them by, the transpose's spelling included.

// z (m x q) = x (m x n) * y (p x q). The inner length is p; z must differ from x and y.
void Multiply_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6], uint8_t p, uint8_t q,
                     double z[][6]);
// z = x + y, all m x n; z may be x or y.
void Add_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]);
// z = x - y, all m x n; z may be x or y.
void Sub_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]);
// z = x * y, y a scalar (each element multiplied by the one value); z may be x.
void Multiply_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]);
// z = x / y, y a scalar: a true division of each element; z may be x.
void Divide_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]);
// y (n x m) = transpose of x (m x n); y must differ from x.
void Tranpose_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6]);
