#include "sim/bench/outputs/session_outputs.h"

#include <algorithm>
#include <cmath>

#include "sim/bench/machine/variable_values.h"

namespace sim::bench {

std::string Mode_Name(const TickRecord& r) {
  const bool position = r.velocity_position == 1;
  if (r.controller != 1) return position ? "PID position" : "PID velocity";
  const uint8_t model = position ? r.position_model : r.velocity_model;
  std::string name = position ? "adaptive position" : "adaptive velocity";
  if (model == 1) return name + ", fast model";
  if (model == 2) return name + ", slow model";
  return name + ", no design";
}

void Write_Csv_Header(std::string& out) {
  out +=
      "tick,time_s,mode,setpoint,frequency,position,out,compare,pd2,current_a,"
      "speed_edges_per_s,theta0,theta1,theta2,theta3,theta4,theta5\n";
}

namespace {
std::string Number(double v) {
  if (std::isnan(v)) return "";
  const std::string json = Json_Double(v);
  return json.front() == '"' ? json.substr(1, json.size() - 2) : json;
}
}  // namespace

void Write_Csv_Row(std::string& out, const TickRecord& r) {
  const bool position = r.velocity_position == 1;
  out += std::to_string(r.tick);
  out += ',';
  out += Number(r.time_s);
  out += ",\"";
  out += Mode_Name(r);
  out += "\",";
  out += std::to_string(position ? r.set_position : r.set_frequency);
  out += ',';
  out += std::to_string(r.frequency);
  out += ',';
  out += std::to_string(r.position);
  out += ',';
  out += Number(r.out);
  out += ',';
  out += std::to_string(r.compare);
  out += r.pd2 ? ",1," : ",0,";
  out += Number(r.current_a);
  out += ',';
  out += Number(r.speed_edges_per_s);
  for (double t : r.theta) {
    out += ',';
    out += Number(t);
  }
  out += '\n';
}

}  // namespace sim::bench
