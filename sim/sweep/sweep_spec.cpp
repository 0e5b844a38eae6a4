#include "sim/sweep/sweep_spec.h"

#include <toml++/toml.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "common/names/closest_name.h"
#include "sim/bench/machine/variable_values.h"
#include "sim/bench/runner/operator_writes.h"
#include "sim/bench/runner/run_limits.h"
#include "sim/input/quoted_text.h"
#include "sim/plant/motor_params.h"
#include "sim/sweep/number_text.h"

namespace sim::sweep {
namespace {

uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Reads one spec file, with the file and line of every message.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  [[noreturn]] void fail(const toml::node* at, const std::string& what) const {
    const int line = at ? static_cast<int>(at->source().begin.line) : 0;
    throw SpecError(path_ + (line ? ":" + std::to_string(line) : "") + ": " + what);
  }
  [[noreturn]] void fail_key(const toml::key& key, const std::string& what) const {
    throw SpecError(path_ + ":" + std::to_string(key.source().begin.line) + ": " + what);
  }

  // Every key of `table` must be one of `known`.
  void check_keys(const toml::table& table, const std::vector<std::string>& known,
                  const std::string& where) const {
    for (auto&& [key, value] : table) {
      const std::string k(key.str());
      bool found = false;
      for (const std::string& name : known) found |= name == k;
      if (!found) {
        fail_key(key,
                 "unknown key " + sim::input::Quoted(k) + where + names::did_you_mean(k, known));
      }
    }
  }

  std::string text(const toml::node& node, const std::string& key) const {
    if (const auto* s = node.as_string()) return s->get();
    fail(&node, key + " must be a string");
  }
  double number(const toml::node& node, const std::string& key) const {
    if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point()) {
      if (!std::isfinite(f->get())) fail(&node, key + " must be a finite number");
      return f->get();
    }
    fail(&node, key + " must be a number");
  }
  uint64_t count(const toml::node& node, const std::string& key, uint64_t least) const {
    const auto* i = node.as_integer();
    if (!i) fail(&node, key + " must be a whole number");
    if (i->get() < static_cast<int64_t>(least)) {
      fail(&node, key + " is " + std::to_string(i->get()) + ": it must be at least " +
                      std::to_string(least));
    }
    return static_cast<uint64_t>(i->get());
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::vector<std::string> kTopKeys = {"name",         "combine", "samples", "seed",
                                           "case_timeout", "run",     "axis",    "metrics"};
const std::vector<std::string> kRunKeys = {"seconds", "ticks",       "motor",  "motor_params",
                                           "writes",  "writes_file", "what_if"};
const std::vector<std::string> kAxisKeys = {"name",    "motor_param", "variable", "what_if",
                                            "at",      "values",      "linear",   "log",
                                            "uniform", "log_uniform", "with"};
const std::vector<std::string> kMetricKeys = {"names", "signal", "steady_seconds",
                                              "hold",  "rank",   "better"};

std::string Resolve(const std::string& dir, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return (std::filesystem::path(dir) / path).lexically_normal().string();
}

void Read_Run(const Reader& r, const toml::table& run, SweepSpec& spec,
              const sim::bench::Machine& machine) {
  r.check_keys(run, kRunKeys, " in [run]");
  if (const toml::node* n = run.get("seconds")) {
    spec.seconds = r.number(*n, "seconds");
    if (spec.seconds <= 0.0 || spec.seconds > sim::bench::kMaxRunSeconds) {
      r.fail(n, "seconds must be > 0 and at most 3600 (one hour of simulated time)");
    }
  }
  if (const toml::node* n = run.get("ticks")) {
    spec.ticks = r.count(*n, "ticks", 1);
    if (spec.ticks > sim::bench::kMaxRunTicks) {
      r.fail(n, "ticks is at most " + std::to_string(sim::bench::kMaxRunTicks));
    }
    if (run.get("seconds")) r.fail(n, "give seconds or ticks, not both");
  }
  if (!spec.ticks && spec.seconds == 0.0) spec.seconds = 5.0;
  if (const toml::node* n = run.get("motor")) {
    spec.motor_file = Resolve(spec.dir, r.text(*n, "motor"));
  }
  if (const toml::node* n = run.get("motor_params")) {
    const toml::table* params = n->as_table();
    if (!params) r.fail(n, "motor_params must be a table: { name = value, ... }");
    for (auto&& [key, value] : *params) {
      const std::string name(key.str());
      sim::plant::MotorParams check;
      const std::string text =
          value.is_string() ? r.text(value, name) : Number_Text(r.number(value, name));
      try {
        check.set_param(name, text);
      } catch (const sim::plant::ParamError& e) {
        r.fail_key(key, std::string("motor_params: ") + e.what());
      }
      spec.motor_params.emplace_back(name, text);
    }
  }
  if (const toml::node* n = run.get("writes")) {
    const toml::array* writes = n->as_array();
    if (!writes) r.fail(n, "writes must be a list of \"NAME=VALUE[@N|@Ts]\"");
    for (const toml::node& w : *writes) {
      const std::string text = r.text(w, "a write");
      try {
        sim::bench::Parse_Set(machine, text);
      } catch (const std::invalid_argument& e) {
        r.fail(&w, std::string("writes: ") + e.what());
      }
      spec.writes.push_back(text);
    }
  }
  if (const toml::node* n = run.get("writes_file")) {
    spec.writes_file = Resolve(spec.dir, r.text(*n, "writes_file"));
  }
  if (const toml::node* n = run.get("what_if")) {
    const std::string what = r.text(*n, "what_if");
    if (what != "fresh-velocity" && what != "none") {
      r.fail(n, "what_if " + sim::input::Quoted(what) + ": the one what-if is fresh-velocity");
    }
    spec.what_if_fresh_velocity = what == "fresh-velocity";
  }
}

// A value of an axis that targets `axis`: a number for a motor parameter or a variable (whole
// for an integer target), or a what-if's word.
std::string Axis_Value_Text(const Reader& r, const toml::node& node, const Axis& axis,
                            const sim::bench::Machine& machine) {
  if (axis.target == AxisTarget::WhatIf) {
    const std::string what = r.text(node, "a what_if value");
    if (what != "none" && what != "fresh-velocity") {
      r.fail(&node, "what_if value " + sim::input::Quoted(what) +
                        ": the values are none and fresh-velocity");
    }
    return what;
  }
  const double value = r.number(node, "an axis value");
  const std::string text = Axis_Number_Text(axis, value);
  if (axis.target == AxisTarget::MotorParam) {
    sim::plant::MotorParams check;
    try {
      check.set_param(axis.key, text);
    } catch (const sim::plant::ParamError& e) {
      r.fail(&node, e.what());
    }
  } else {
    try {
      sim::bench::Parse_Value(*sim::bench::Find_Element(machine, axis.key).var, text);
    } catch (const std::invalid_argument& e) {
      r.fail(&node, axis.key + ": " + e.what());
    }
  }
  return text;
}

Axis Read_Axis(const Reader& r, const toml::table& table, const SweepSpec& spec,
               const sim::bench::Machine& machine) {
  r.check_keys(table, kAxisKeys, " in [[axis]]");
  Axis axis;
  axis.line = static_cast<int>(table.source().begin.line);
  const toml::node* at_axis = &table;
  int targets = 0;
  if (const toml::node* n = table.get("motor_param")) {
    targets++;
    axis.target = AxisTarget::MotorParam;
    axis.key = r.text(*n, "motor_param");
    try {
      axis.whole = sim::plant::MotorParams::is_count(axis.key);
    } catch (const sim::plant::ParamError&) {
      std::vector<std::string> known;
      for (std::string_view p : sim::plant::MotorParams::param_names()) known.emplace_back(p);
      r.fail(n, "unknown motor parameter " + sim::input::Quoted(axis.key) +
                    names::did_you_mean(axis.key, known));
    }
    axis.name = axis.key;
  }
  if (const toml::node* n = table.get("variable")) {
    targets++;
    axis.target = AxisTarget::Variable;
    axis.key = r.text(*n, "variable");
    try {
      const sim::bench::ElementRef ref = sim::bench::Find_Element(machine, axis.key);
      axis.whole = ref.var->type != sim::bench::VarType::F64;
    } catch (const std::invalid_argument& e) {
      r.fail(n, e.what());
    }
    axis.name = axis.key;
    if (const toml::node* at = table.get("at")) {
      if (const auto* tick = at->as_integer()) {
        if (tick->get() < 0) r.fail(at, "at must be a tick >= 0 or a time like \"0.5s\"");
        if (spec.ticks && static_cast<uint64_t>(tick->get()) > spec.ticks) {
          r.fail(at, "at tick " + std::to_string(tick->get()) + " is past the run's last tick " +
                         std::to_string(spec.ticks));
        }
        if (tick->get() > 0) axis.when = "@" + std::to_string(tick->get());
      } else {
        const std::string when = r.text(*at, "at");
        try {
          sim::bench::Parse_Set(machine, axis.key + "=0@" + when);
        } catch (const std::invalid_argument& e) {
          r.fail(at,
                 "at " + sim::input::Quoted(when) + ": expected a tick or a time like \"0.5s\"");
        }
        const double at_s = std::strtod(when.c_str(), nullptr);
        if (!spec.ticks && at_s > spec.seconds) {
          r.fail(at, "at " + when + " is past the end of the run (seconds = " +
                         Number_Text(spec.seconds) + ")");
        }
        axis.when = "@" + when;
      }
      axis.name += axis.when;
    }
  } else if (const toml::node* at = table.get("at")) {
    r.fail(at, "at belongs to a variable axis");
  }
  if (const toml::node* n = table.get("what_if")) {
    targets++;
    axis.target = AxisTarget::WhatIf;
    axis.name = "what_if";
    if (!n->is_array()) r.fail(n, "what_if must be a list: [\"none\", \"fresh-velocity\"]");
    for (const toml::node& v : *n->as_array()) {
      axis.values.push_back(Axis_Value_Text(r, v, axis, machine));
    }
    if (axis.values.empty()) r.fail(n, "what_if is an empty list");
  }
  if (targets != 1) {
    r.fail(at_axis, "an axis names exactly one of motor_param, variable and what_if");
  }
  if (const toml::node* n = table.get("name")) axis.name = r.text(*n, "name");

  const bool random = spec.combine == Combine::Random;
  int ranges = axis.target == AxisTarget::WhatIf ? 1 : 0;
  if (const toml::node* n = table.get("values")) {
    ranges++;
    if (!n->is_array()) r.fail(n, "values must be a list");
    for (const toml::node& v : *n->as_array()) {
      axis.values.push_back(Axis_Value_Text(r, v, axis, machine));
    }
    if (axis.values.empty()) r.fail(n, "values is an empty list");
  }
  const std::pair<const char*, AxisScale> kinds[] = {
      {random ? "uniform" : "linear", AxisScale::Linear},
      {random ? "log_uniform" : "log", AxisScale::Log}};
  for (const char* other : {random ? "linear" : "uniform", random ? "log" : "log_uniform"}) {
    if (const toml::node* n = table.get(other)) {
      r.fail(n, std::string(other) + " is for " + (random ? "grid and zip" : "random") +
                    " sweeps; this one combines by " + (random ? "random samples" : "grid or zip") +
                    (random ? ": use uniform or log_uniform" : ": use linear or log"));
    }
  }
  for (auto [key, scale] : kinds) {
    const toml::node* n = table.get(key);
    if (!n) continue;
    ranges++;
    const toml::table* range = n->as_table();
    if (!range)
      r.fail(n, std::string(key) + " must be a table: { from = A, to = B" +
                    (random ? "" : ", count = N") + " }");
    std::vector<std::string> keys = {"from", "to"};
    if (!random) keys.push_back("count");
    r.check_keys(*range, keys, std::string(" in ") + key);
    for (const std::string& k : keys) {
      if (!range->get(k)) r.fail(n, std::string(key) + " needs " + k);
    }
    axis.scale = scale;
    axis.from = r.number(*range->get("from"), "from");
    axis.to = r.number(*range->get("to"), "to");
    if (!random) axis.count = r.count(*range->get("count"), "count", 1);
    if (axis.count == 1) axis.to = axis.from;
    if (axis.count != 1 && !(axis.from < axis.to)) {
      r.fail(n, std::string(key) + " from " + Number_Text(axis.from) + " to " +
                    Number_Text(axis.to) + (axis.from == axis.to ? " is empty" : " is inverted") +
                    ": from must be below to");
    }
    if (scale == AxisScale::Log && (axis.from <= 0.0) != (axis.to <= 0.0)) {
      r.fail(n, std::string(key) + " from " + Number_Text(axis.from) + " to " +
                    Number_Text(axis.to) + " passes through zero: a log range keeps one sign");
    }
    if (scale == AxisScale::Log && (axis.from == 0.0 || axis.to == 0.0)) {
      r.fail(n, std::string(key) + " cannot start or end at 0 on a log scale");
    }
    // Both ends must be values the target takes.
    for (const double end : {axis.from, axis.to}) {
      const std::string t = Axis_Number_Text(axis, end);
      try {
        if (axis.target == AxisTarget::MotorParam) {
          sim::plant::MotorParams check;
          check.set_param(axis.key, t);
        } else {
          sim::bench::Parse_Value(*sim::bench::Find_Element(machine, axis.key).var, t);
        }
      } catch (const std::invalid_argument& e) {
        r.fail(n, axis.name + ": " + e.what());
      }
    }
  }
  if (ranges != 1) {
    r.fail(at_axis, "axis " + axis.name + " needs exactly one of values, " +
                        (random ? "uniform and log_uniform" : "linear and log"));
  }
  if (axis.scale == AxisScale::List) axis.count = axis.values.size();
  return axis;
}

void Read_Metrics(const Reader& r, const toml::table* table, SweepSpec& spec,
                  const std::vector<std::string>& offered) {
  spec.metrics = offered;
  if (!table) return;
  r.check_keys(*table, kMetricKeys, " in [metrics]");
  if (const toml::node* n = table->get("names")) {
    if (!n->is_array() || n->as_array()->empty()) r.fail(n, "names must be a list of metrics");
    spec.metrics.clear();
    for (const toml::node& m : *n->as_array()) {
      const std::string name = r.text(m, "a metric");
      std::vector<std::string> picked;
      for (const std::string& o : offered) {
        if (o == name) picked.push_back(o);
      }
      // A group's name picks its members: theta_final is theta_final_0 ... theta_final_5.
      for (const std::string& o : offered) {
        const bool member = picked.empty() && o.size() == name.size() + 2 &&
                            o.rfind(name + "_", 0) == 0 && std::isdigit(o.back());
        if (member) picked.push_back(o);
      }
      if (picked.empty()) {
        r.fail(&m, "unknown metric " + sim::input::Quoted(name) +
                       names::did_you_mean(name, offered) + " for this machine");
      }
      for (const std::string& p : picked) {
        for (const std::string& earlier : spec.metrics) {
          if (earlier == p) r.fail(&m, "metric " + p + " is named twice");
        }
        spec.metrics.push_back(p);
      }
    }
  }
  if (const toml::node* n = table->get("signal")) {
    const std::string signal = r.text(*n, "signal");
    if (signal != "measured" && signal != "plant") {
      r.fail(n,
             "signal " + sim::input::Quoted(signal) +
                 ": measured (the firmware's Frequency or Position) or plant (the motor's speed)");
    }
    spec.plant_signal = signal == "plant";
  }
  if (const toml::node* n = table->get("steady_seconds")) {
    spec.steady_seconds = r.number(*n, "steady_seconds");
    if (spec.steady_seconds <= 0.0) r.fail(n, "steady_seconds must be > 0");
  }
  if (const toml::node* n = table->get("hold")) {
    const toml::table* hold = n->as_table();
    if (!hold) r.fail(n, "hold must be a table: { band_percent = 5, last_seconds = 2 }");
    r.check_keys(*hold, {"band_percent", "last_seconds"}, " in hold");
    if (const toml::node* b = hold->get("band_percent")) {
      spec.hold.band_percent = r.number(*b, "band_percent");
      if (spec.hold.band_percent <= 0.0) r.fail(b, "band_percent must be > 0");
    }
    if (const toml::node* s = hold->get("last_seconds")) {
      spec.hold.last_seconds = r.number(*s, "last_seconds");
      if (spec.hold.last_seconds <= 0.0) r.fail(s, "last_seconds must be > 0");
    }
  }
  if (const toml::node* n = table->get("rank")) {
    spec.rank = r.text(*n, "rank");
    bool found = false;
    for (const std::string& m : spec.metrics) found |= m == spec.rank;
    if (!found) {
      r.fail(n, "rank " + sim::input::Quoted(spec.rank) + " is not one of the sweep's metrics" +
                    names::did_you_mean(spec.rank, spec.metrics));
    }
  }
  if (const toml::node* n = table->get("better")) {
    const std::string better = r.text(*n, "better");
    if (better != "lower" && better != "higher") r.fail(n, "better is lower or higher");
    spec.higher_is_better = better == "higher";
  }
}

uint64_t Count_Cases(const Reader& r, const toml::table& root, const SweepSpec& spec) {
  if (spec.axes.empty()) return spec.combine == Combine::Random ? spec.samples : 1;
  if (spec.combine == Combine::Random) return spec.samples;
  if (spec.combine == Combine::Zip) {
    for (const Axis& a : spec.axes) {
      if (a.count != spec.axes.front().count) {
        r.fail(root.get("axis"), "zip needs axes of one length: " + spec.axes.front().name +
                                     " has " + std::to_string(spec.axes.front().count) + ", " +
                                     a.name + " has " + std::to_string(a.count));
      }
    }
    return spec.axes.front().count;
  }
  double product = 1.0;
  uint64_t cases = 1;
  for (const Axis& a : spec.axes) {
    if (a.leader >= 0) continue;
    product *= static_cast<double>(a.count);
    cases *= a.count;
  }
  if (product > static_cast<double>(kMaxCases)) {
    char count[32];
    std::snprintf(count, sizeof count, "%.4g", product);
    r.fail(root.get("axis"), std::string("the grid has ") + count + " cases, more than the " +
                                 std::to_string(kMaxCases) + " a sweep may have");
  }
  return cases;
}

}  // namespace

SweepSpec Load_Sweep_Spec(const std::string& path, const sim::bench::Machine& machine,
                          const std::vector<std::string>& machine_metrics,
                          const std::string& identity) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw SpecError(path + ": " +
                    (std::filesystem::exists(path, error) ? "not a regular file" : "no such file"));
  }
  const std::string bytes = Read_File(path);
  toml::table root;
  try {
    root = toml::parse(bytes, path);
  } catch (const toml::parse_error& e) {
    throw SpecError(path + ":" + std::to_string(e.source().begin.line) + ": " +
                    std::string(e.description()));
  }
  const Reader r(path);
  r.check_keys(root, kTopKeys, "");

  SweepSpec spec;
  spec.path = path;
  spec.dir = std::filesystem::path(path).parent_path().string();
  spec.name = std::filesystem::path(path).stem().string();
  if (const toml::node* n = root.get("name")) spec.name = r.text(*n, "name");
  if (const toml::node* n = root.get("combine")) {
    const std::string combine = r.text(*n, "combine");
    if (combine == "grid") {
      spec.combine = Combine::Grid;
    } else if (combine == "zip") {
      spec.combine = Combine::Zip;
    } else if (combine == "random") {
      spec.combine = Combine::Random;
    } else {
      r.fail(n, "combine " + sim::input::Quoted(combine) + ": grid, zip or random" +
                    names::did_you_mean(combine, {"grid", "zip", "random"}));
    }
  }
  if (spec.combine == Combine::Random) {
    const toml::node* n = root.get("samples");
    if (!n) r.fail(&root, "a random sweep needs samples = N");
    spec.samples = r.count(*n, "samples", 1);
    if (spec.samples > kMaxCases) {
      r.fail(n, "samples " + std::to_string(spec.samples) + " is more than the " +
                    std::to_string(kMaxCases) + " cases a sweep may have");
    }
    if (const toml::node* s = root.get("seed")) spec.seed = r.count(*s, "seed", 0);
  } else {
    for (const char* key : {"samples", "seed"}) {
      if (const toml::node* n = root.get(key)) {
        r.fail(n, std::string(key) + " belongs to a random sweep (combine = \"random\")");
      }
    }
  }
  if (const toml::node* n = root.get("case_timeout")) {
    spec.case_timeout_s = r.number(*n, "case_timeout");
    if (spec.case_timeout_s <= 0.0) r.fail(n, "case_timeout must be > 0 seconds");
  }

  if (const toml::node* n = root.get("run")) {
    if (!n->is_table()) r.fail(n, "run must be a table: [run]");
    Read_Run(r, *n->as_table(), spec, machine);
  } else {
    spec.seconds = 5.0;
  }
  if (const toml::node* n = root.get("axis")) {
    const toml::array* axes = n->as_array();
    if (!axes || !axes->is_array_of_tables()) r.fail(n, "axes are tables: [[axis]]");
    std::set<std::string> names_seen;
    for (const toml::node& a : *axes) {
      Axis axis = Read_Axis(r, *a.as_table(), spec, machine);
      if (!names_seen.insert(axis.name).second) {
        r.fail(&a, "two axes are named " + axis.name + ": give one a name = \"...\"");
      }
      const toml::node* with = a.as_table()->get("with");
      const Axis leader = axis;
      const int leader_index = static_cast<int>(spec.axes.size());
      spec.axes.push_back(std::move(axis));
      if (!with) continue;
      std::vector<const toml::table*> followers;
      if (const toml::table* one = with->as_table()) followers.push_back(one);
      if (const toml::array* many = with->as_array()) {
        for (const toml::node& f : *many) {
          if (!f.is_table()) r.fail(&f, "with takes tables: { variable = ..., values = [...] }");
          followers.push_back(f.as_table());
        }
      }
      if (followers.empty()) r.fail(with, "with takes a table: { variable = ..., values = [...] }");
      if (spec.combine == Combine::Random && leader.scale != AxisScale::List) {
        r.fail(with, "in a random sweep only an axis of values can have others go with it");
      }
      for (const toml::table* f : followers) {
        if (f->get("with")) r.fail(f->get("with"), "with inside with: give each axis its own");
        Axis follower = Read_Axis(r, *f, spec, machine);
        if (follower.scale != AxisScale::List && spec.combine == Combine::Random) {
          r.fail(f, "an axis that goes with another takes values = [...]");
        }
        if (follower.count != leader.count) {
          r.fail(f, follower.name + " has " + std::to_string(follower.count) + " values, " +
                        leader.name + " " + std::to_string(leader.count) +
                        ": an axis that goes with another has as many");
        }
        if (!names_seen.insert(follower.name).second) {
          r.fail(f, "two axes are named " + follower.name + ": give one a name = \"...\"");
        }
        follower.leader = leader_index;
        spec.axes.push_back(std::move(follower));
      }
    }
  }
  const toml::node* metrics = root.get("metrics");
  if (metrics && !metrics->is_table()) r.fail(metrics, "metrics must be a table: [metrics]");
  Read_Metrics(r, metrics ? metrics->as_table() : nullptr, spec, machine_metrics);
  for (const Axis& a : spec.axes) {
    for (const std::string& m : spec.metrics) {
      if (m == a.name) r.fail(&root, "axis " + a.name + " has the name of a metric: rename it");
    }
  }
  spec.case_count = Count_Cases(r, root, spec);

  // The files the cases read must be there now, not fail every case later.
  uint64_t hash = Fnv1a(0xcbf29ce484222325ULL, identity);
  hash = Fnv1a(hash, bytes);
  for (const std::string* file : {&spec.motor_file, &spec.writes_file}) {
    if (file->empty()) continue;
    if (!std::filesystem::is_regular_file(*file, error)) {
      throw SpecError(path + ": " + *file + ": no such file (paths are relative to the spec)");
    }
    hash = Fnv1a(hash, Read_File(*file));
  }
  spec.hash = hash;
  return spec;
}

}  // namespace sim::sweep
