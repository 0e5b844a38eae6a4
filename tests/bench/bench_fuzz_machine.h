// The bench's variable table without a firmware behind it, for the fuzz targets of the parsers
// that look names up: only variables() is ever called.
#pragma once

#include <cstdlib>

#include "sim/bench/machine/machine.h"
#include "sim/bench/machine/motorctl_variables.h"

namespace bench_fuzz {

class VariableTable : public sim::bench::Machine {
 public:
  sim::chip::Chip& chip() override { std::abort(); }
  const std::vector<sim::bench::VarInfo>& variables() const override {
    return sim::bench::Motorctl_Variables();
  }
  uint64_t read_raw(const sim::bench::VarInfo&, unsigned) override { std::abort(); }
  void write_raw(const sim::bench::VarInfo&, unsigned, uint64_t) override { std::abort(); }
  void reset() override { std::abort(); }
  void boot() override { std::abort(); }
  void run(uint64_t) override { std::abort(); }
  uint64_t ticks() const override { std::abort(); }
};

}  // namespace bench_fuzz
