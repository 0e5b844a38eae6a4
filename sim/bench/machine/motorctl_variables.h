// The variables of motorctl the bench reads and writes by name, from motorctl's variable list
// (core/motorctl_variable_list.h): the ones it traces, in the order the trace lists them (the
// scalars, then the estimate and its covariance), each also by its name as an enumerator.
#pragma once

#include <cstddef>
#include <vector>

#include "core/motorctl_variable_list.h"
#include "sim/bench/machine/machine.h"

namespace sim::bench {

// One line of the list: MotorctlVariable::Set_Frequency is kMotorctlList's line of Set_Frequency.
enum class MotorctlVariable : unsigned {
#define MOTORCTL_VARIABLE(name, type, rows, cols, traced) name,
  MOTORCTL_VARIABLES(MOTORCTL_VARIABLE)
#undef MOTORCTL_VARIABLE
};

struct ListedVariable {
  const char* name;
  VarType type;
  unsigned rows, cols;
  bool traced;  // read every tick by every machine the bench runs motorctl on
};

inline constexpr ListedVariable kMotorctlList[] = {
#define MOTORCTL_VARIABLE(name, type, rows, cols, traced) \
  {#name, VarType::type, rows, cols, traced},
    MOTORCTL_VARIABLES(MOTORCTL_VARIABLE)
#undef MOTORCTL_VARIABLE
};
inline constexpr size_t kMotorctlListSize = sizeof kMotorctlList / sizeof kMotorctlList[0];

constexpr const ListedVariable& Listed(MotorctlVariable var) {
  return kMotorctlList[static_cast<unsigned>(var)];
}

const std::vector<VarInfo>& Trace_Scalars();
const std::vector<VarInfo>& Motorctl_Variables();  // every traced one: the scalars, theta and P

}  // namespace sim::bench
