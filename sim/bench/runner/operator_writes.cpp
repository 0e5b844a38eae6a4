/*
 * Builds operator writes from a --set argument or from the rows of a CSV file, and later applies
 * them to the machine. Both parsers resolve the name and encode the value up front, so a bad name
 * or value is reported before the write is scheduled, and applying it only copies ready bits. The
 * session queues the writes by tick and has the last function here check that queue against the
 * end of the run.
 */
#include "sim/bench/runner/operator_writes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "sim/bench/runner/csv_lines.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {
namespace {

// Accepts plain decimal digits only: a sign, a space, trailing text or a number beyond 64 bits
// makes it return false.
bool Parse_Tick(std::string_view text, uint64_t& tick) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), tick);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

OperatorWrite Parse_Set(const Machine& machine, std::string_view argument) {
  const std::string option = "--set " + sim::input::Quoted(argument) + ": ";
  // The first '=' splits name from value, and '@' is looked for only after it. "a=3@2s" gives the
  // value "3" at 2 seconds, "a=3@2" the same value at tick 2, and "a=3" keeps the default tick 0,
  // before start-up.
  const size_t equals = argument.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    throw std::invalid_argument(option + "expected NAME=VALUE[@TICK|@SECONDSs]");
  }
  OperatorWrite write;
  write.origin = "--set";
  std::string_view value = argument.substr(equals + 1);
  const size_t at = value.find('@');
  if (at != std::string_view::npos) {
    std::string_view when = value.substr(at + 1);
    value = value.substr(0, at);
    if (!when.empty() && when.back() == 's') {
      when.remove_suffix(1);
      double seconds = 0.0;
      const auto [end, error] = std::from_chars(when.data(), when.data() + when.size(), seconds);
      // A lone "s" leaves nothing to parse. std::from_chars also reads "inf" and "nan" as doubles,
      // so the finite check is needed to refuse them.
      if (when.empty() || error != std::errc() || end != when.data() + when.size() ||
          !std::isfinite(seconds) || seconds < 0.0) {
        throw std::invalid_argument(option + "the time after '@' is not a number of seconds >= 0");
      }
      write.at_time = true;
      write.seconds = seconds;
    } else if (!Parse_Tick(when, write.tick)) {
      throw std::invalid_argument(option + "the tick after '@' is not a tick number");
    }
  }
  try {
    // The name is resolved first because the value is parsed for the variable it names. Errors
    // from either step are rethrown with the argument in front.
    write.target = Find_Element(machine, argument.substr(0, equals));
    write.bits = Parse_Value(*write.target.var, value);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(option + e.what());
  }
  write.text = std::string(argument.substr(0, equals)) + "=" + std::string(value);
  return write;
}

std::vector<OperatorWrite> Load_Writes(const Machine& machine, const std::string& path) {
  CsvLines csv(path, "tick,name,value");
  std::vector<OperatorWrite> writes;
  std::vector<std::string> f;
  while (csv.next(f)) {
    if (f.size() != 3) {
      csv.fail("expected 3 fields (tick,name,value), found " + std::to_string(f.size()));
    }
    OperatorWrite write;
    if (!Parse_Tick(f[0], write.tick)) {
      csv.fail("field 'tick': " + sim::input::Quoted(f[0]) + " is not a tick");
    }
    try {
      write.target = Find_Element(machine, f[1]);
    } catch (const std::invalid_argument& e) {
      csv.fail(std::string("field 'name': ") + e.what());
    }
    try {
      write.bits = Parse_Value(*write.target.var, f[2]);
    } catch (const std::invalid_argument& e) {
      csv.fail(std::string("field 'value': ") + e.what());
    }
    write.text = f[1] + "=" + f[2];
    write.origin = csv.where();
    write.origin.resize(write.origin.size() - 2);  // without the ": "
    // Rows are neither sorted nor merged. When two rows set the same element at the same tick, the
    // session applies them in this order and the later one stands.
    writes.push_back(write);
  }
  return writes;
}

void Apply(Machine& machine, const OperatorWrite& write) {
  machine.write_raw(*write.target.var, write.target.index, write.bits);
}

void Check_Writes_Fall_In_Run(const std::vector<PendingWrite>& writes, uint64_t last_tick,
                              double last_tick_s) {
  for (const PendingWrite& pending : writes) {
    // A write due exactly at the last tick still counts as inside the run.
    if (pending.tick <= last_tick) continue;
    const OperatorWrite* w = pending.write;
    char when[96], end[96];
    if (w->at_time) {
      // A timed write shows both the time asked for and the tick it resolved to, since its own
      // tick field is not set.
      std::snprintf(when, sizeof when, "at %g s (tick %llu)", w->seconds,
                    static_cast<unsigned long long>(pending.tick));
    } else {
      std::snprintf(when, sizeof when, "before tick %llu",
                    static_cast<unsigned long long>(w->tick));
    }
    std::snprintf(end, sizeof end, "tick %llu, due at %.3f s",
                  static_cast<unsigned long long>(last_tick), last_tick_s);
    // The flag rests on the exact text "--set" that Parse_Set stores as origin, so the two must
    // change together.
    throw LateWriteError(w->origin + ": the write " + w->text + " " + when +
                             " falls after the run's last tick (" + end +
                             "); lengthen the run or move the write",
                         w->origin == "--set");
  }
}

}  // namespace sim::bench
