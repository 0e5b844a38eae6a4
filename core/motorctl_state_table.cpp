// motorctl's table: every global of its control state and of the estimator, for the bench, in
// the order of the variable list (core/motorctl_variable_list.h).
#include <type_traits>

#include "board/state_table.h"
#include "core/Systick.h"
#include "core/motorctl_variable_list.h"
#include "estimation/estimator.h"
#include "matrix/matrix.h"
#include "matrix/matrix_counters.h"

namespace state_table {
namespace {

// The element type each of the list's type names stands for.
template <Type type>
struct Element;
template <>
struct Element<Type::U8> {
  using type = uint8_t;
};
template <>
struct Element<Type::I32> {
  using type = int32_t;
};
template <>
struct Element<Type::U32> {
  using type = uint32_t;
};
template <>
struct Element<Type::F64> {
  using type = double;
};

// Whether a declaration (`Var`, say double[6][6] or volatile uint8_t) holds rows x cols elements
// of the list's type: a list line that disagrees with its header fails the build instead of
// reading the variable's bytes as another type.
template <typename Var, Type type, unsigned rows, unsigned cols>
constexpr bool Declared_As() {
  using Declared = std::remove_cv_t<std::remove_all_extents_t<Var>>;
  using Listed = typename Element<type>::type;
  return std::is_same_v<Declared, Listed> && sizeof(Var) == rows * cols * sizeof(Listed);
}

// The table hands out plain addresses; the settings are volatile. A constant expression, so the
// table is in place before any constructor of the program runs: the start values
// (board/state_table_start_values.cpp) are taken through it while the program starts.
template <typename Var>
constexpr void* Address_Of(Var& var) {
  return const_cast<void*>(static_cast<const volatile void*>(&var));
}

#define MOTORCTL_ENTRY(var, type, rows, cols, traced)                 \
  static_assert(Declared_As<decltype(var), Type::type, rows, cols>(), \
                #var " is not declared as the variable list says");
MOTORCTL_VARIABLES(MOTORCTL_ENTRY)
#undef MOTORCTL_ENTRY

#define MOTORCTL_ENTRY(var, type, rows, cols, traced) \
  {#var, Address_Of(var), Type::type, rows, cols},
constinit const Entry kEntries[] = {MOTORCTL_VARIABLES(MOTORCTL_ENTRY)};
#undef MOTORCTL_ENTRY

}  // namespace

std::span<const Entry> entries() {
  return kEntries;
}

}  // namespace state_table
