// Double-precision matrix routines on fixed 6x6 stores, for the recursive least-squares
// estimator. Each routine reads and writes only the leading block its sizes describe.
// Column vectors live in column 0, row vectors in row 0, a 1x1 result in [0][0].
#pragma once

#include <cstdint>

using Matrix6 = double[6][6];

// The routines' shared working variables: loop counters and the running sum of a product.
// Temp_mul is 0.0 between calls. Not re-entrant; the tick is their only caller.
extern uint32_t i;
extern uint32_t j;
extern uint32_t k;
extern double Temp_mul;

// z (m x q) = x (m x n) * y (p x q). The inner length is p; z must differ from x and y.
void Multiply_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6], uint8_t p, uint8_t q,
                     double z[][6]);
// z = x + y, all m x n; z may be x or y.
void Add_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]);
// z = x - y, all m x n; z may be x or y.
void Sub_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]);
// z = x * y, y a scalar.
void Multiply_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]);
// z = x / y, y a scalar: a true division of each element.
void Divide_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]);
// y (n x m) = transpose of x (m x n); y must differ from x.
void Tranpose_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6]);
