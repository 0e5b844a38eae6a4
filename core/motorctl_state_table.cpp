// motorctl's table: every global of its control state and of the estimator, for the bench.
#include "board/state_table.h"
#include "core/Systick.h"
#include "estimation/estimator.h"
#include "matrix/matrix.h"
#include "matrix/matrix_counters.h"

namespace state_table {
namespace {

// The settings are volatile; the table hands out plain addresses of their bytes. A constant
// expression, so the table is in place before any constructor of the program runs: the start
// values (board/state_table_start_values.cpp) are taken through it while the program starts.
constexpr void* Address_Of(volatile uint8_t& setting) {
  return const_cast<uint8_t*>(&setting);
}

#define SCALAR(var, type) \
  { #var, &var, Type::type, 1, 1 }
#define SETTING(var) \
  { #var, Address_Of(var), Type::U8, 1, 1 }
#define MATRIX(var) \
  { #var, &var, Type::F64, 6, 6 }

constinit const Entry kEntries[] = {
    SETTING(Controller),
    SETTING(Velocity_Position),
    SETTING(Forgetting_Type),
    SETTING(Velocity_Model),
    SETTING(Position_Model),
    SCALAR(Set_Frequency, I32),
    SCALAR(Set_Position, I32),
    SCALAR(Frequency, I32),
    SCALAR(Position, I32),
    SCALAR(Error_value, F64),
    SCALAR(pre_Set_Frequency, I32),
    SCALAR(pre_Frequency, I32),
    SCALAR(pre_pre_Frequency, I32),
    SCALAR(pre_Set_Position, I32),
    SCALAR(pre_pre_Set_Position, I32),
    SCALAR(pre_Position, I32),
    SCALAR(pre_pre_Position, I32),
    SCALAR(pre_pre_pre_Position, I32),
    SCALAR(pre_out, F64),
    SCALAR(pre_pre_out, F64),
    SCALAR(pre_pre_pre_out, F64),
    SCALAR(pre_Error_value, F64),
    SCALAR(out, F64),
    SCALAR(out_temp, F64),
    SCALAR(out_real, F64),
    SCALAR(out_int, U32),
    SCALAR(P_part, F64),
    SCALAR(I_part, F64),
    SCALAR(D_part, F64),
    SCALAR(r1, F64),
    SCALAR(r2, F64),
    SCALAR(s0, F64),
    SCALAR(s1, F64),
    SCALAR(s2, F64),
    SCALAR(t0, F64),
    SCALAR(t1, F64),
    SCALAR(epsilon, F64),
    SCALAR(lamda, F64),
    SCALAR(lamda_predict, F64),
    SCALAR(phiTPphi, F64),
    SCALAR(trace_P, F64),
    MATRIX(theta),
    MATRIX(P),
    MATRIX(L),
    MATRIX(phi),
    MATRIX(phiT),
    MATRIX(temp),
    MATRIX(temp2),
    MATRIX(numerator),
    MATRIX(denominator),
    SCALAR(i, U32),
    SCALAR(j, U32),
    SCALAR(k, U32),
    SCALAR(Temp_mul, F64),
};

#undef SCALAR
#undef SETTING
#undef MATRIX

}  // namespace

std::span<const Entry> entries() {
  return kEntries;
}

}  // namespace state_table
