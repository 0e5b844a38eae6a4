// libFuzzer target of the operator's writes file (WRITES.csv): any bytes as the file. It is read
// or refused with an InputError whose message names the file and stays short and printable;
// every write kept names an element inside its variable.
#include <cstdint>

#include "sim/bench/runner/csv_lines.h"
#include "sim/bench/runner/operator_writes.h"
#include "tests/bench/bench_fuzz_machine.h"
#include "tests/fuzz_support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::ScratchFile file("writes.csv");
  static const bench_fuzz::VariableTable machine;
  const std::string& path = file.write(data, size);
  try {
    for (const sim::bench::OperatorWrite& w : sim::bench::Load_Writes(machine, path)) {
      if (w.target.var == nullptr || w.target.index >= w.target.var->rows * w.target.var->cols) {
        fuzz_support::Broken("a write outside its variable", w.text);
      }
    }
  } catch (const sim::bench::InputError& e) {
    fuzz_support::Check_Message(e.what(), path);
  }
  return 0;
}
