#include "sim/bench/machine/motorctl_variables.h"

namespace sim::bench {

const std::vector<VarInfo>& Trace_Scalars() {
  static const std::vector<VarInfo> scalars = [] {
    std::vector<VarInfo> list;
    for (const char* name : {"Controller", "Velocity_Position", "Forgetting_Type", "Velocity_Model",
                             "Position_Model"}) {
      list.push_back({name, VarType::U8});
    }
    for (const char* name : {"Set_Frequency", "Set_Position", "Frequency", "Position"}) {
      list.push_back({name, VarType::I32});
    }
    list.push_back({"Error_value", VarType::F64});
    for (const char* name :
         {"pre_Set_Frequency", "pre_Frequency", "pre_pre_Frequency", "pre_Set_Position",
          "pre_pre_Set_Position", "pre_Position", "pre_pre_Position", "pre_pre_pre_Position"}) {
      list.push_back({name, VarType::I32});
    }
    for (const char* name : {"pre_out", "pre_pre_out", "pre_pre_pre_out", "pre_Error_value", "out",
                             "out_temp", "out_real"}) {
      list.push_back({name, VarType::F64});
    }
    list.push_back({"out_int", VarType::U32});
    for (const char* name : {"P_part", "I_part", "D_part", "r1", "r2", "s0", "s1", "s2", "t0", "t1",
                             "epsilon", "lamda", "lamda_predict", "phiTPphi", "trace_P"}) {
      list.push_back({name, VarType::F64});
    }
    return list;
  }();
  return scalars;
}

const std::vector<VarInfo>& Motorctl_Variables() {
  static const std::vector<VarInfo> all = [] {
    std::vector<VarInfo> list = Trace_Scalars();
    list.push_back({"theta", VarType::F64, 6, 6});
    list.push_back({"P", VarType::F64, 6, 6});
    return list;
  }();
  return all;
}

}  // namespace sim::bench
