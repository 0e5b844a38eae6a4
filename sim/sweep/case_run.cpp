#include "sim/sweep/case_run.h"

#include <charconv>
#include <memory>
#include <stdexcept>

#include "sim/bench/runner/operator_writes.h"
#include "sim/plant/motor_file.h"
#include "sim/plant/motor_plant.h"
#include "sim/sweep/case_plan.h"

namespace sim::sweep {
namespace {

std::string Csv_Field(const std::string& text) {
  bool plain = true;
  for (const char c : text) plain &= c != ',' && c != '"' && c != '\n' && c != '\r';
  if (plain) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return quoted + "\"";
}

}  // namespace

sim::bench::SessionConfig Case_Session_Config(const sim::bench::Machine& machine,
                                              const std::vector<std::string>& args) {
  sim::bench::SessionConfig config;
  std::string writes_file, motor_file;
  std::vector<std::string> sets, params;
  for (size_t n = 0; n + 1 < args.size(); n += 2) {
    const std::string& option = args[n];
    const std::string& value = args[n + 1];
    if (option == "--ticks") {
      config.ticks = std::stoull(value);
    } else if (option == "--seconds") {
      config.seconds = std::stod(value);
    } else if (option == "--motor") {
      motor_file = value;
    } else if (option == "--motor-param") {
      params.push_back(value);
    } else if (option == "--writes") {
      writes_file = value;
    } else if (option == "--set") {
      sets.push_back(value);
    } else if (option == "--what-if") {
      config.what_if_fresh_velocity = value == "fresh-velocity";
    } else {
      throw std::invalid_argument("a case's run takes no option " + option);
    }
  }
  if (!motor_file.empty()) config.motor = sim::plant::load_motor_file(motor_file, config.motor);
  for (const std::string& p : params) {
    const size_t eq = p.find('=');
    config.motor.set_param(p.substr(0, eq), p.substr(eq + 1));
  }
  // Parameters that are each fine but together no motor the plant can integrate fail the case
  // here, as they fail a run before it starts.
  sim::plant::MotorPlant check(config.motor, sim::plant::kBenchClockHz);
  if (!writes_file.empty()) config.writes = sim::bench::Load_Writes(machine, writes_file);
  for (const std::string& set : sets) config.writes.push_back(sim::bench::Parse_Set(machine, set));
  return config;
}

std::string Results_Header(const SweepSpec& spec) {
  std::string header = "case";
  for (const Axis& axis : spec.axes) header += "," + Csv_Field(axis.name);
  header += ",status";
  for (const std::string& metric : spec.metrics) header += "," + metric;
  return header + ",reason";
}

std::string Results_Row(const SweepSpec& spec, uint64_t k, bool failed, const MetricFields& fields,
                        const std::string& reason) {
  std::string row = std::to_string(k);
  for (const std::string& value : Case_Values(spec, k)) row += "," + Csv_Field(value);
  row += failed ? ",failed" : ",ok";
  for (const std::string& metric : spec.metrics) {
    row += ',';
    for (const auto& [name, text] : fields) {
      if (name == metric) {
        row += Csv_Field(text);
        break;
      }
    }
  }
  return row + "," + Csv_Field(reason);
}

std::string Run_Case(sim::bench::Machine& machine, const SweepSpec& spec, const SweepHooks& hooks,
                     uint64_t k) {
  try {
    sim::bench::SessionConfig config = Case_Session_Config(machine, Case_Run_Arguments(spec, k));
    CaseMetrics metrics(spec, machine);
    std::unique_ptr<TickMeter> meter;
    config.tick_sink = [&](const sim::bench::TickRecord& record) {
      metrics.add(record, machine);
      if (meter) meter->after_tick(record.tick);
    };
    // The meter comes after the run's reset, on the machine as the run starts it.
    if (hooks.meter) {
      config.at_tick_start = [&](uint64_t tick) {
        if (tick == 1) meter = hooks.meter(machine);
      };
    }
    sim::bench::Run_Session(machine, config);
    MetricFields fields = metrics.fields();
    if (meter) {
      for (auto& field : meter->fields()) fields.push_back(std::move(field));
    }
    return Results_Row(spec, k, false, fields, "");
  } catch (const std::exception& e) {
    return Results_Row(spec, k, true, {}, e.what());
  }
}

}  // namespace sim::sweep
