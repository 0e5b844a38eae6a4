#include "sim/bench/session_outputs.h"

#include <cmath>

#include "sim/bench/variable_values.h"
#include "tools/plot/plot.h"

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

void Write_Plot(const std::string& path, const std::string& title,
                const std::vector<TickRecord>& ticks) {
  const double nan = std::nan("");
  plot::Series set_f{"Set_Frequency", {}, {}, {}, true},
      freq{"Frequency (measured)", {}, {}, {}, true},
      speed{"motor speed (plant)", {}, {}, {}, false};
  plot::Series set_p{"Set_Position", {}, {}, {}, true}, pos{"Position", {}, {}, {}, false};
  plot::Series out{"out (applied)", {}, {}, {}, false},
      real{"out_real (adaptive, unlimited)", {}, {}, {}, false};
  std::vector<plot::Series> theta(6);
  const char* names[6] = {"theta[0]", "theta[1]", "theta[2]", "theta[3]", "theta[4]", "theta[5]"};
  for (int n = 0; n < 6; n++) theta[n].label = names[n];

  std::vector<plot::Marker> markers;
  bool adaptive_ran = false, plant = false, position_ran = false;
  std::string mode;
  for (const TickRecord& r : ticks) {
    const double t = r.time_s;
    const std::string now = Mode_Name(r);
    if (now != mode) {
      markers.push_back({t, now});
      mode = now;
    }
    const bool adaptive = r.controller == 1;
    adaptive_ran |= adaptive;
    position_ran |= r.velocity_position == 1;
    plant |= !std::isnan(r.speed_edges_per_s);
    for (plot::Series* s : {&set_f, &freq, &speed, &set_p, &pos, &out, &real}) s->x.push_back(t);
    set_f.y.push_back(r.set_frequency);
    freq.y.push_back(r.frequency);
    speed.y.push_back(r.speed_edges_per_s);
    set_p.y.push_back(r.set_position);
    pos.y.push_back(r.position);
    out.y.push_back(r.out);
    real.y.push_back(adaptive ? std::fmax(-5000.0, std::fmin(5000.0, r.out_real)) : nan);
    for (int n = 0; n < 6; n++) {
      theta[n].x.push_back(t);
      theta[n].y.push_back(adaptive ? r.theta[n] : nan);
    }
  }

  plot::Figure figure;
  figure.title = title;
  figure.x_label = "time [s]";
  plot::Panel velocity{"Velocity loop", "edges/s", {set_f, freq}, markers, {}, {}, {}, {}};
  if (plant) velocity.series.push_back(speed);
  figure.panels.push_back(velocity);
  if (position_ran) {
    figure.panels.push_back({"Position loop", "edges", {set_p, pos}, markers, {}, {}, {}, {}});
  }
  plot::Panel command{"Command", "PWM compare units", {out}, markers, {}, {}, {}, {}};
  if (adaptive_ran) command.series.push_back(real);
  figure.panels.push_back(command);
  if (adaptive_ran) {
    plot::Panel estimates{"Estimates (adaptive ticks)", "theta", {}, markers, {}, {}, {}, {}};
    const bool six = position_ran;
    for (int n = 0; n < (six ? 6 : 4); n++) estimates.series.push_back(theta[n]);
    figure.panels.push_back(estimates);
  }
  plot::write_figure(figure, path);
}

}  // namespace sim::bench
