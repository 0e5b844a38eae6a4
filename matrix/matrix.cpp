#include "matrix/matrix.h"

#include "matrix/divide_elements.h"
#include "matrix/element_wise.h"
#include "matrix/matrix_counters.h"
#include "matrix/matrix_product.h"

uint32_t i = 0;
uint32_t j = 0;
uint32_t k = 0;
double Temp_mul = 0.0;

namespace {

// The shared counters as the element loops `for (i = 0; i < rows; i++)` and, inside it,
// `for (j = 0; j < columns; j++)` leave them. Set before the loops run (in the kernels, which do
// not read them) so that each routine ends in a jump to its kernel.
void Leave_Element_Counters(uint8_t rows, uint8_t columns) {
  i = rows;
  if (rows > 0) j = columns;
}

}  // namespace

// The counters and the running sum are the module's shared working variables. The product runs
// in the kernel (matrix_product.h), and the shared ones are left exactly as loops on them would
// leave them: the same values at the end of every call, the same operations in the same order on
// the same elements.
void Multiply_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6], uint8_t p, uint8_t q,
                     double z[][6]) {
  (void)n;  // the inner length is taken from y's rows
  // Each entry summed in increasing k, each product rounded before it is added; the first from
  // Temp_mul, the others from +0.0.
  Matrix_Product(Temp_mul, x, y, z, m, p, q);
  i = m;
  if (m == 0) return;
  j = q;
  if (q == 0) return;
  k = p;
  Temp_mul = 0.0;
}

// The element-wise routines run in their kernels (element_wise.h, divide_elements.h).
void Add_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]) {
  Leave_Element_Counters(m, n);
  Add_Elements(x, y, m, n, z);
}

void Sub_Matrix(double x[][6], double y[][6], uint8_t m, uint8_t n, double z[][6]) {
  Leave_Element_Counters(m, n);
  Subtract_Elements(x, y, m, n, z);
}

void Multiply_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]) {
  Leave_Element_Counters(m, n);
  Scale_Elements(x, m, n, y, z);
}

void Divide_Matrix_Vector(double x[][6], uint8_t m, uint8_t n, double y, double z[][6]) {
  Leave_Element_Counters(m, n);
  Divide_Elements(y, x, z, m, n);
}

// i counts y's rows (x's columns), j y's columns.
void Tranpose_Matrix(double x[][6], uint8_t m, uint8_t n, double y[][6]) {
  Leave_Element_Counters(n, m);
  Transpose_Elements(x, m, n, y);
}
