// motorctl's variables by name, one line each: every global of the control state (core/Systick.h)
// and of the estimator (estimation/estimator.h, matrix/matrix.h), in the order of motorctl's
// variable table, which the debugger's listing and the replays rely on. The one place a variable
// is named besides its declaration: the variable table (core/motorctl_state_table.cpp) takes each
// one's address from here, and the bench its trace's keys and the values it records each tick.
//
// MOTORCTL_VARIABLES(X) calls X(name, type, rows, cols, traced) for each variable:
//   type        its elements' type: U8, I32, U32 or F64 (the settings are volatile U8)
//   rows, cols  1, 1 for a scalar; a matrix is rows x cols, row-major
//   traced      true for what the bench reads every tick and writes into each trace line (the
//               scalars, the estimate theta and its covariance P); false for the estimator's
//               working matrices and the matrix routines' counters, reached through the table
//               alone
// Names only: this header declares and includes nothing, so the bench may read it without
// reaching the control code.
#pragma once

// clang-format off
#define MOTORCTL_VARIABLES(X)                  \
  X(Controller, U8, 1, 1, true)                \
  X(Velocity_Position, U8, 1, 1, true)         \
  X(Forgetting_Type, U8, 1, 1, true)           \
  X(Velocity_Model, U8, 1, 1, true)            \
  X(Position_Model, U8, 1, 1, true)            \
  X(Set_Frequency, I32, 1, 1, true)            \
  X(Set_Position, I32, 1, 1, true)             \
  X(Frequency, I32, 1, 1, true)                \
  X(Position, I32, 1, 1, true)                 \
  X(Error_value, F64, 1, 1, true)              \
  X(pre_Set_Frequency, I32, 1, 1, true)        \
  X(pre_Frequency, I32, 1, 1, true)            \
  X(pre_pre_Frequency, I32, 1, 1, true)        \
  X(pre_Set_Position, I32, 1, 1, true)         \
  X(pre_pre_Set_Position, I32, 1, 1, true)     \
  X(pre_Position, I32, 1, 1, true)             \
  X(pre_pre_Position, I32, 1, 1, true)         \
  X(pre_pre_pre_Position, I32, 1, 1, true)     \
  X(pre_out, F64, 1, 1, true)                  \
  X(pre_pre_out, F64, 1, 1, true)              \
  X(pre_pre_pre_out, F64, 1, 1, true)          \
  X(pre_Error_value, F64, 1, 1, true)          \
  X(out, F64, 1, 1, true)                      \
  X(out_temp, F64, 1, 1, true)                 \
  X(out_real, F64, 1, 1, true)                 \
  X(out_int, U32, 1, 1, true)                  \
  X(P_part, F64, 1, 1, true)                   \
  X(I_part, F64, 1, 1, true)                   \
  X(D_part, F64, 1, 1, true)                   \
  X(r1, F64, 1, 1, true)                       \
  X(r2, F64, 1, 1, true)                       \
  X(s0, F64, 1, 1, true)                       \
  X(s1, F64, 1, 1, true)                       \
  X(s2, F64, 1, 1, true)                       \
  X(t0, F64, 1, 1, true)                       \
  X(t1, F64, 1, 1, true)                       \
  X(epsilon, F64, 1, 1, true)                  \
  X(lamda, F64, 1, 1, true)                    \
  X(lamda_predict, F64, 1, 1, true)            \
  X(phiTPphi, F64, 1, 1, true)                 \
  X(trace_P, F64, 1, 1, true)                  \
  X(theta, F64, 6, 6, true)                    \
  X(P, F64, 6, 6, true)                        \
  X(L, F64, 6, 6, false)                       \
  X(phi, F64, 6, 6, false)                     \
  X(phiT, F64, 6, 6, false)                    \
  X(temp, F64, 6, 6, false)                    \
  X(temp2, F64, 6, 6, false)                   \
  X(numerator, F64, 6, 6, false)               \
  X(denominator, F64, 6, 6, false)             \
  X(i, U32, 1, 1, false)                       \
  X(j, U32, 1, 1, false)                       \
  X(k, U32, 1, 1, false)                       \
  X(Temp_mul, F64, 1, 1, false)
// clang-format on
