// libFuzzer target of the telemetry line parser: any input, any property of
// Check_Parser_Invariants() that fails stops the run with the input saved.
#include <cstdio>
#include <cstdlib>

#include "tests/telemetry/parser_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = telemetry_test::Check_Parser_Invariants({data, size});
  if (!fault.empty()) {
    std::fprintf(stderr, "parser invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
