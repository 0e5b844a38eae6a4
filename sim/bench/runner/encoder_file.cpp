/*
 * Turns a CSV of recorded encoder readings into a vector in which tick N sits at index N-1, the
 * place a replay reads it from. Rows are checked field by field as they arrive, and the first bad
 * one ends the load through csv.fail, so no partial list is returned. A file with only a header is
 * rejected after the loop.
 */
#include "sim/bench/runner/encoder_file.h"

#include <charconv>

#include "sim/bench/runner/csv_lines.h"
#include "sim/bench/runner/run_limits.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {
namespace {

using sim::input::Quoted;

template <typename T>
bool Parse_Int(const std::string& text, T& value) {
  // std::from_chars takes no leading plus sign, so one is skipped here; "+1" parses as 1.
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  // The whole text must be consumed, so "12x" fails, as does a number too large for T.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<EncoderReading> Load_Encoder_File(const std::string& path) {
  CsvLines csv(path, "tick,velocity,direction,position");
  std::vector<EncoderReading> readings;
  std::vector<std::string> f;
  while (csv.next(f)) {
    if (f.size() != 4) {
      csv.fail("expected 4 fields (tick,velocity,direction,position), found " +
               std::to_string(f.size()));
    }
    uint64_t tick = 0;
    if (!Parse_Int(f[0], tick)) csv.fail("field 'tick': " + Quoted(f[0]) + " is not a tick number");
    // The list's size gives the next expected tick: after two readings only 3 passes, so a gap, a
    // repeat or a start at 0 fails.
    if (tick != readings.size() + 1) {
      csv.fail("field 'tick': expected tick " + std::to_string(readings.size() + 1) + ", found " +
               f[0] + " (ticks run 1, 2, 3, ... without gaps)");
    }
    if (tick > kMaxRunTicks) {
      csv.fail("more than " + std::to_string(kMaxRunTicks) +
               " readings: a replay runs at most that many ticks (one hour)");
    }
    EncoderReading r{};
    if (!Parse_Int(f[1], r.velocity)) {
      csv.fail("field 'velocity': " + Quoted(f[1]) + " is not an unsigned 32-bit count");
    }
    if (f[2] == "1" || f[2] == "+1") {
      r.direction = 1;
    } else if (f[2] == "-1") {
      r.direction = -1;
    } else {
      csv.fail("field 'direction': " + Quoted(f[2]) + " is neither 1 nor -1");
    }
    int64_t position = 0;
    // Signed and unsigned spellings of the counter are both accepted, hence the 64-bit parse; -1
    // and 4294967295 are stored as the same 32 bits.
    if (!Parse_Int(f[3], position) || position < INT32_MIN || position > int64_t{UINT32_MAX}) {
      csv.fail("field 'position': " + Quoted(f[3]) +
               " is not a 32-bit counter value (-2147483648..4294967295)");
    }
    r.position = static_cast<uint32_t>(position);
    readings.push_back(r);
  }
  if (readings.empty()) {
    throw InputError(path + ": no readings after the header: a replay needs at least one tick");
  }
  return readings;
}

}  // namespace sim::bench
