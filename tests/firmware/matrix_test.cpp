#include "matrix/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "matrix/matrix_counters.h"

namespace {

constexpr double kUntouched = 42.0;

struct Store {
  double m[6][6];
  explicit Store(double fill = kUntouched) {
    for (auto& row : m)
      for (double& v : row) v = fill;
  }
};

int Count_Changed(const Store& s) {
  int changed = 0;
  for (auto& row : s.m)
    for (double v : row) changed += (v != kUntouched);
  return changed;
}

TEST(Matrix, ProductOfRowAndColumnWritesOnlyTheScalar) {
  Store x(0.0), y(0.0), z;
  for (int c = 0; c < 4; c++) x.m[0][c] = c + 1.0;  // row (1 2 3 4)
  for (int r = 0; r < 4; r++) y.m[r][0] = 0.5;      // column of 0.5
  Multiply_Matrix(x.m, 1, 4, y.m, 4, 1, z.m);
  EXPECT_EQ(z.m[0][0], 5.0);
  EXPECT_EQ(Count_Changed(z), 1);
  EXPECT_EQ(Temp_mul, 0.0);
}

TEST(Matrix, OuterProductIsExactElementProducts) {
  Store x(0.0), y(0.0), z;
  const double a[3] = {0.1, -3.7, 1e-300};
  const double b[3] = {0.3, 7.0, -2.5};
  for (int r = 0; r < 3; r++) x.m[r][0] = a[r];
  for (int c = 0; c < 3; c++) y.m[0][c] = b[c];
  Multiply_Matrix(x.m, 3, 1, y.m, 1, 3, z.m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(z.m[r][c], a[r] * b[c]);
  EXPECT_EQ(Count_Changed(z), 9);
}

TEST(Matrix, ProductSumsFromPositiveZeroInIncreasingOrder) {
  Store x(0.0), y(0.0), z;
  // Products all -0.0 sum to +0.0; the order of the sum decides the rounding.
  x.m[0][0] = -1.0;
  x.m[0][1] = 0.0;
  y.m[0][0] = 0.0;
  y.m[1][0] = 5.0;
  Multiply_Matrix(x.m, 1, 2, y.m, 2, 1, z.m);
  EXPECT_FALSE(std::signbit(z.m[0][0]));
  x.m[0][0] = 1e16;
  x.m[0][1] = 1.0;
  x.m[0][2] = -1e16;
  y.m[0][0] = y.m[1][0] = y.m[2][0] = 1.0;
  Multiply_Matrix(x.m, 1, 3, y.m, 3, 1, z.m);
  EXPECT_EQ(z.m[0][0], ((0.0 + 1e16) + 1.0) + -1e16);
}

TEST(Matrix, ZeroSizesAndInnerLengthZero) {
  Store x(1.0), y(1.0), z;
  Multiply_Matrix(x.m, 0, 3, y.m, 3, 3, z.m);
  Add_Matrix(x.m, y.m, 0, 6, z.m);
  Tranpose_Matrix(x.m, 6, 0, z.m);
  EXPECT_EQ(Count_Changed(z), 0);
  Multiply_Matrix(x.m, 2, 0, y.m, 0, 3, z.m);  // inner length 0: the block becomes 0.0
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(z.m[r][c], 0.0);
  EXPECT_EQ(Count_Changed(z), 6);
}

TEST(Matrix, FourByFourLeavesTheOuterRowsAndColumns) {
  Store x(2.0), y(3.0), z;
  Sub_Matrix(x.m, y.m, 4, 4, z.m);
  EXPECT_EQ(Count_Changed(z), 16);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(z.m[r][c], -1.0);
  Store w;
  Multiply_Matrix(x.m, 4, 4, y.m, 4, 4, w.m);
  EXPECT_EQ(Count_Changed(w), 16);
  EXPECT_EQ(w.m[3][3], 24.0);
}

TEST(Matrix, InPlaceSumEqualsSeparateSum) {
  Store x(0.0), y(0.0), z;
  for (int r = 0; r < 6; r++) {
    x.m[r][0] = 0.1 * r;
    y.m[r][0] = 0.7 / (r + 1);
  }
  Add_Matrix(x.m, y.m, 6, 1, z.m);
  Add_Matrix(x.m, y.m, 6, 1, x.m);
  for (int r = 0; r < 6; r++) EXPECT_EQ(x.m[r][0], z.m[r][0]);
}

TEST(Matrix, ScalarDivisionIsTrueDivision) {
  Store x(0.0), z;
  x.m[0][0] = 3.0;
  Divide_Matrix_Vector(x.m, 1, 1, 0.98, z.m);
  EXPECT_EQ(z.m[0][0], 3.061224489795918);
  EXPECT_NE(z.m[0][0], 3.0 * (1.0 / 0.98));
  Multiply_Matrix_Vector(x.m, 1, 1, -0.5, z.m);
  EXPECT_EQ(z.m[0][0], -1.5);
  Divide_Matrix_Vector(x.m, 1, 1, 0.0, z.m);  // IEEE result, no trap
  EXPECT_TRUE(std::isinf(z.m[0][0]));
}

TEST(Matrix, TransposeOfColumnIsRow) {
  Store x(0.0), y;
  for (int r = 0; r < 4; r++) x.m[r][0] = r + 0.25;
  Tranpose_Matrix(x.m, 4, 1, y.m);
  for (int c = 0; c < 4; c++) EXPECT_EQ(y.m[0][c], c + 0.25);
  EXPECT_EQ(Count_Changed(y), 4);
}

// The shared counters after a call, as the routines' loops leave them: i the outer loop's count,
// j the inner one's, and j untouched when the outer loop makes no pass.
TEST(Matrix, ElementRoutinesLeaveTheCountersAsTheirLoops) {
  struct Shape {
    uint8_t m, n;
  };
  constexpr uint32_t kBefore = 99;
  for (const Shape shape : {Shape{3, 2}, Shape{6, 6}, Shape{4, 0}, Shape{0, 5}, Shape{6, 1}}) {
    const auto [m, n] = shape;
    for (int routine = 0; routine < 5; routine++) {
      Store x(1.5), y(0.5), z;
      i = kBefore;
      j = kBefore;
      switch (routine) {
        case 0:
          Add_Matrix(x.m, y.m, m, n, z.m);
          break;
        case 1:
          Sub_Matrix(x.m, y.m, m, n, z.m);
          break;
        case 2:
          Multiply_Matrix_Vector(x.m, m, n, 2.0, z.m);
          break;
        case 3:
          Divide_Matrix_Vector(x.m, m, n, 2.0, z.m);
          break;
        case 4:
          Tranpose_Matrix(x.m, n, m, z.m);  // z is m x n: i counts its m rows, j its n columns
          break;
      }
      EXPECT_EQ(i, m) << "routine " << routine << ", " << int(m) << " x " << int(n);
      EXPECT_EQ(j, m > 0 ? n : kBefore)
          << "routine " << routine << ", " << int(m) << " x " << int(n);
      EXPECT_EQ(Count_Changed(z), m * n) << "routine " << routine;
    }
  }
}

}  // namespace
