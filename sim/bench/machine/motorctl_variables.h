// The variables of motorctl the bench reads and writes by name, in the order the trace lists
// them: the scalars, then the estimate and its covariance.
#pragma once

#include <vector>

#include "sim/bench/machine/machine.h"

namespace sim::bench {

const std::vector<VarInfo>& Trace_Scalars();
const std::vector<VarInfo>& Motorctl_Variables();  // the scalars, theta and P

}  // namespace sim::bench
