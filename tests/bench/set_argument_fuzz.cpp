// libFuzzer target of `--set NAME=VALUE[@N|@Ts]`: any bytes as the argument. It is taken or
// refused with a message that starts with the option and stays short and printable; a double
// taken reads back to the same bits from the text a trace would print for it.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "sim/bench/machine/variable_values.h"
#include "sim/bench/runner/operator_writes.h"
#include "tests/bench/bench_fuzz_machine.h"
#include "tests/fuzz_support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bench_fuzz::VariableTable machine;
  const std::string_view argument(reinterpret_cast<const char*>(data), size);
  try {
    const sim::bench::OperatorWrite w = sim::bench::Parse_Set(machine, argument);
    if (w.target.index >= w.target.var->rows * w.target.var->cols) {
      fuzz_support::Broken("a write outside its variable", w.text);
    }
    if (w.at_time && !(std::isfinite(w.seconds) && w.seconds >= 0.0)) {
      fuzz_support::Broken("a time that is not a number of seconds >= 0", w.text);
    }
    if (w.target.var->type == sim::bench::VarType::F64) {
      const double value = sim::bench::As_Double(w.bits);
      if (std::isfinite(value)) {
        const std::string shown = sim::bench::Json_Double(value);
        if (sim::bench::Parse_Value(*w.target.var, shown) != w.bits) {
          fuzz_support::Broken("the value does not read back from " + shown, w.text);
        }
      }
    }
  } catch (const std::invalid_argument& e) {
    const std::string_view message = e.what();
    if (message.substr(0, 6) != "--set ") fuzz_support::Broken("not naming --set", message);
    fuzz_support::Check_Message(message, "");
  }
  return 0;
}
