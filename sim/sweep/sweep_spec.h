// A sweep's spec file (TOML): the base run every case starts from, the axes the cases vary, how
// the axes combine into cases, and the metrics each case reports.
//
//   name = "smoke"              # the sweep's name (default: the file's name)
//   combine = "grid"            # grid (every combination), zip (the axes side by side) or random
//   samples = 1000              # random: how many cases
//   seed = 1                    # random: the same seed gives the same cases
//   case_timeout = 600          # wall seconds a case may take before it counts as hung
//
//   [run]                       # as `run` takes it
//   seconds = 2                 # or ticks = 400
//   motor = "motor.txt"         # relative to the spec file
//   motor_params = { inertia_load = 0 }
//   writes = ["Controller=1", "Set_Frequency=100@0.5s"]
//   writes_file = "writes.csv"
//   what_if = "fresh-velocity"
//
//   [[axis]]                    # one table per axis, in column order
//   motor_param = "inertia_rotor"          # or variable = "Set_Frequency" (at = 100 | "0.5s"),
//   log = { from = 3e-7, to = 3e-4, count = 4 }   # or what_if = ["none", "fresh-velocity"]
//                               # values = [...], linear = {...}, log = {...}; random sweeps:
//                               # uniform = { from, to }, log_uniform = { from, to } or values
//   with = { variable = "Set_Frequency", values = [...] }   # moves with this axis, value by value
//   [metrics]
//   names = ["rise_time", "overshoot"]     # default: every metric of the machine
//   signal = "measured"         # the firmware's Frequency / Position, or "plant" (the motor's
//   speed) steady_seconds = 2          # the window of steady_error and the means at the end of the
//   run hold = { band_percent = 5, last_seconds = 2 } rank = "iae"                # the metric the
//   summary names the best and worst case by better = "lower"            # or "higher"
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/bench/machine/machine.h"

namespace sim::sweep {

// A spec that cannot be run; the message starts with `FILE:LINE: ` and names the key.
struct SpecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most cases a sweep may have: past this a typo in a count, not a study.
inline constexpr uint64_t kMaxCases = 10'000'000;

enum class AxisTarget { MotorParam, Variable, WhatIf };
enum class AxisScale { List, Linear, Log };

struct Axis {
  std::string name;  // its column in the results
  AxisTarget target = AxisTarget::Variable;
  std::string key;   // the motor parameter or the variable's element name
  std::string when;  // for a variable: "" (before start-up), "@N" or "@Ts"
  AxisScale scale = AxisScale::List;
  std::vector<std::string> values;  // a list's values, as text
  double from = 0.0, to = 0.0;      // a range's bounds
  uint64_t count = 0;               // a range's points (grid and zip)
  bool whole = false;               // an integer target: values are rounded to whole numbers
  int line = 0;
  // An axis that goes with another (`with = {...}` in the other's table): the value at the
  // same position as the other's, so two targets move together. -1 for an axis of its own.
  int leader = -1;
};

enum class Combine { Grid, Zip, Random };

struct HoldRule {
  double band_percent = 5.0;
  double last_seconds = 2.0;
};

struct SweepSpec {
  std::string path;  // as given
  std::string dir;   // the folder relative paths in it start from
  std::string name;
  uint64_t hash = 0;  // of the spec's bytes and the files it names

  // The base run.
  uint64_t ticks = 0;
  double seconds = 0.0;
  std::string motor_file;
  std::vector<std::pair<std::string, std::string>> motor_params;
  std::string writes_file;
  std::vector<std::string> writes;
  bool what_if_fresh_velocity = false;

  std::vector<Axis> axes;  // every column: an axis is followed by those that go with it
  Combine combine = Combine::Grid;
  uint64_t samples = 0;
  uint64_t seed = 0;
  double case_timeout_s = 600.0;

  std::vector<std::string> metrics;  // by name, in column order
  bool plant_signal = false;
  double steady_seconds = 2.0;
  HoldRule hold;
  std::string rank;  // a metric of `metrics`, or empty
  bool higher_is_better = false;

  uint64_t case_count = 0;
};

// Reads and checks a spec against the machine it will run on (its variables) and the metrics
// that machine offers; throws SpecError. `identity` is hashed with the spec (the program, the
// image), so that results of another machine are never mixed in.
SweepSpec Load_Sweep_Spec(const std::string& path, const sim::bench::Machine& machine,
                          const std::vector<std::string>& machine_metrics,
                          const std::string& identity);

}  // namespace sim::sweep
