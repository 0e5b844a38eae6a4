#include "sim/bench/machine/motorctl_variables.h"

namespace sim::bench {
namespace {

std::vector<VarInfo> Traced(bool scalars_only) {
  std::vector<VarInfo> list;
  for (const ListedVariable& var : kMotorctlList) {
    if (!var.traced || (scalars_only && var.rows * var.cols != 1)) continue;
    list.push_back({var.name, var.type, var.rows, var.cols});
  }
  return list;
}

}  // namespace

const std::vector<VarInfo>& Trace_Scalars() {
  static const std::vector<VarInfo> scalars = Traced(true);
  return scalars;
}

const std::vector<VarInfo>& Motorctl_Variables() {
  static const std::vector<VarInfo> all = Traced(false);
  return all;
}

}  // namespace sim::bench
