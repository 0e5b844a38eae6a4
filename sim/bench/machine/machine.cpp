#include "sim/bench/machine/machine.h"

namespace sim::bench {

unsigned size_of(VarType type) {
  switch (type) {
    case VarType::U8:
      return 1;
    case VarType::I32:
    case VarType::U32:
      return 4;
    case VarType::F64:
      return 8;
  }
  return 0;
}

const VarInfo* Machine::find(const std::string& name) const {
  for (const VarInfo& var : variables()) {
    if (var.name == name) return &var;
  }
  return nullptr;
}

}  // namespace sim::bench
