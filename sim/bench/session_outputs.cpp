#include "sim/bench/session_outputs.h"

#include <algorithm>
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

namespace {
// Buckets a plot's series are thinned to: several per pixel column of the widest figure.
constexpr uint64_t kPlotBuckets = 8192;
}  // namespace

PlotRecorder::PlotRecorder(uint64_t planned_ticks)
    : per_bucket_(std::max<uint64_t>(1, planned_ticks / kPlotBuckets)) {
  for (int n = 0; n < kSeries; n++) series_.emplace_back(per_bucket_);
}

void PlotRecorder::add(const TickRecord& r) {
  const double t = r.time_s;
  const std::string now = Mode_Name(r);
  if (now != mode_) {
    markers_.push_back({t, now});
    mode_ = now;
  }
  const bool adaptive = r.controller == 1;
  adaptive_ran_ |= adaptive;
  position_ran_ |= r.velocity_position == 1;
  plant_ |= !std::isnan(r.speed_edges_per_s);
  const double nan = std::nan("");
  const double values[kSeries] = {
      double(r.set_frequency),
      double(r.frequency),
      r.speed_edges_per_s,
      double(r.set_position),
      double(r.position),
      r.out,
      adaptive ? std::fmax(-5000.0, std::fmin(5000.0, r.out_real)) : nan,
      adaptive ? r.theta[0] : nan,
      adaptive ? r.theta[1] : nan,
      adaptive ? r.theta[2] : nan,
      adaptive ? r.theta[3] : nan,
      adaptive ? r.theta[4] : nan,
      adaptive ? r.theta[5] : nan};
  for (int n = 0; n < kSeries; n++) series_[n].add(t, values[n]);
}

void PlotRecorder::write(const std::string& path, const std::string& title) {
  static const char* const kLabels[kSeries] = {"Set_Frequency",
                                               "Frequency (measured)",
                                               "motor speed (plant)",
                                               "Set_Position",
                                               "Position",
                                               "out (applied)",
                                               "out_real (adaptive, unlimited)",
                                               "theta[0]",
                                               "theta[1]",
                                               "theta[2]",
                                               "theta[3]",
                                               "theta[4]",
                                               "theta[5]"};
  // Setpoints and the measured frequency hold their value from tick to tick.
  static const bool kSteps[kSeries] = {true, true, false, true};
  std::vector<plot::Series> s(kSeries);
  for (int n = 0; n < kSeries; n++) {
    s[n].label = kLabels[n];
    s[n].steps = kSteps[n];
    series_[n].finish(s[n].x, s[n].y);
  }
  enum { kSetF, kFreq, kSpeed, kSetP, kPos, kOut, kReal, kTheta };

  plot::Figure figure;
  figure.title = title;
  figure.x_label = "time [s]";
  plot::Panel velocity{"Velocity loop", "edges/s", {s[kSetF], s[kFreq]}, markers_, {}, {}, {}, {}};
  if (plant_) velocity.series.push_back(s[kSpeed]);
  figure.panels.push_back(velocity);
  if (position_ran_) {
    figure.panels.push_back(
        {"Position loop", "edges", {s[kSetP], s[kPos]}, markers_, {}, {}, {}, {}});
  }
  plot::Panel command{"Command", "PWM compare units", {s[kOut]}, markers_, {}, {}, {}, {}};
  if (adaptive_ran_) command.series.push_back(s[kReal]);
  figure.panels.push_back(command);
  if (adaptive_ran_) {
    plot::Panel estimates{"Estimates (adaptive ticks)", "theta", {}, markers_, {}, {}, {}, {}};
    for (int n = 0; n < (position_ran_ ? 6 : 4); n++) estimates.series.push_back(s[kTheta + n]);
    figure.panels.push_back(estimates);
  }
  plot::write_figure(figure, path);
}

}  // namespace sim::bench
