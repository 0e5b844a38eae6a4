#include "sim/bench/trace_writer.h"

#include <stdexcept>

#include "sim/bench/motorctl_variables.h"
#include "sim/bench/variable_values.h"
#include "sim/chip/chip.h"

namespace sim::bench {
namespace {

const VarInfo* Require(const Machine& machine, const std::string& name) {
  const VarInfo* var = machine.find(name);
  if (!var) throw std::runtime_error("the firmware has no variable '" + name + "' to trace");
  return var;
}

}  // namespace

TraceWriter::TraceWriter(Machine& machine)
    : machine_(machine), theta_(Require(machine, "theta")), p_(Require(machine, "P")) {
  for (const VarInfo& scalar : Trace_Scalars()) scalars_.push_back(Require(machine, scalar.name));
}

std::string TraceWriter::line(uint64_t tick, std::string_view telemetry) {
  std::string json = "{\"tick\":" + std::to_string(tick);
  for (const VarInfo* var : scalars_) {
    json += ",\"" + var->name + "\":" + Json_Value(var->type, machine_.read_raw(*var, 0));
  }
  json += ",\"theta\":[";
  for (unsigned row = 0; row < 6; row++) {
    if (row) json += ',';
    json += Json_Value(VarType::F64, machine_.read_raw(*theta_, row * 6));
  }
  json += "],\"P\":[";
  for (unsigned row = 0; row < 6; row++) {
    json += row ? ",[" : "[";
    for (unsigned col = 0; col < 6; col++) {
      if (col) json += ',';
      json += Json_Value(VarType::F64, machine_.read_raw(*p_, row * 6 + col));
    }
    json += ']';
  }
  sim::chip::Chip& chip = machine_.chip();
  json += "],\"PD2\":" + std::to_string(chip.pin('D', 2) ? 1 : 0);
  json += ",\"PD3\":" + std::to_string(chip.pin('D', 3) ? 1 : 0);
  json += ",\"compare\":" + std::to_string(chip.pwm_match());
  json += ",\"line\":" + Json_String(telemetry) + "}";
  return json;
}

void TraceWriter::append(std::string& out, uint64_t tick, std::string_view telemetry) {
  out += line(tick, telemetry);
  out += '\n';
}

}  // namespace sim::bench
