#include "sim/bench/trace_writer.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "sim/bench/motorctl_variables.h"
#include "sim/bench/variable_values.h"
#include "sim/chip/chip.h"

namespace sim::bench {
namespace {

// Everything after the values but the telemetry: the keys of theta, P, PD2, PD3, compare and
// line, the brackets and the tick number.
constexpr size_t kFrameBytes = 128;

const VarInfo* Require(const Machine& machine, const std::string& name) {
  const VarInfo* var = machine.find(name);
  if (!var) throw std::runtime_error("the firmware has no variable '" + name + "' to trace");
  return var;
}

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* Put_Unsigned(char* at, uint64_t value) {
  return std::to_chars(at, at + 20, value).ptr;
}

}  // namespace

TraceWriter::TraceWriter(Machine& machine) : machine_(machine) {
  for (const VarInfo& scalar : Trace_Scalars()) {
    fields_.push_back(Field{Require(machine, scalar.name), 0, nullptr, 0, false, 0, {}});
    keys_.push_back(",\"" + scalar.name + "\":");
    fixed_bytes_ += keys_.back().size();
  }
  scalar_count_ = fields_.size();
  const VarInfo* theta = Require(machine, "theta");
  const VarInfo* p = Require(machine, "P");
  for (unsigned row = 0; row < 6; row++)
    fields_.push_back(Field{theta, row * 6, nullptr, 0, false, 0, {}});
  for (unsigned n = 0; n < 36; n++) fields_.push_back(Field{p, n, nullptr, 0, false, 0, {}});
  for (Field& field : fields_) field.memory = machine.element_memory(*field.var, field.index);
  // Each value takes its key or separator and its whole text buffer.
  fixed_bytes_ += fields_.size() * (kJsonValueBytes + 3) + kFrameBytes;
}

char* TraceWriter::put(char* at, Field& field) {
  const uint64_t bits = field.memory ? Load_Element(field.memory, field.var->type)
                                     : machine_.read_raw(*field.var, field.index);
  if (!field.formatted || bits != field.bits) {
    const char* end = Format_Json_Value(field.text, field.var->type, bits);
    field.length = static_cast<uint8_t>(end - field.text);
    field.bits = bits;
    field.formatted = true;
  }
  // The whole text buffer in one fixed-size copy: the line has room for it, and the next
  // field's text overwrites what lies past the value.
  std::memcpy(at, field.text, sizeof field.text);
  return at + field.length;
}

void TraceWriter::append(std::string& out, uint64_t tick, std::string_view telemetry) {
  const size_t longest = fixed_bytes_ + kJsonEscapedByteBytes * telemetry.size();
  if (line_.size() < longest) line_.resize(longest);
  char* at = line_.data();
  at = Put(at, "{\"tick\":");
  at = Put_Unsigned(at, tick);
  for (size_t n = 0; n < scalar_count_; n++) {
    at = Put(at, keys_[n]);
    at = put(at, fields_[n]);
  }
  at = Put(at, ",\"theta\":[");
  for (size_t row = 0; row < 6; row++) {
    if (row) *at++ = ',';
    at = put(at, fields_[scalar_count_ + row]);
  }
  at = Put(at, "],\"P\":[");
  for (size_t row = 0; row < 6; row++) {
    at = Put(at, row ? ",[" : "[");
    for (size_t col = 0; col < 6; col++) {
      if (col) *at++ = ',';
      at = put(at, fields_[scalar_count_ + 6 + row * 6 + col]);
    }
    *at++ = ']';
  }
  sim::chip::Chip& chip = machine_.chip();
  at = Put(at, chip.pin('D', 2) ? "],\"PD2\":1" : "],\"PD2\":0");
  at = Put(at, chip.pin('D', 3) ? ",\"PD3\":1" : ",\"PD3\":0");
  at = Put(at, ",\"compare\":");
  at = Put_Unsigned(at, chip.pwm_match());
  at = Put(at, ",\"line\":");
  at = Format_Json_String(at, telemetry);
  at = Put(at, "}\n");
  out.append(line_.data(), static_cast<size_t>(at - line_.data()));
}

}  // namespace sim::bench
