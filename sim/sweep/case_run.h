// One case on a worker's machine: its run built from the same `run` options a person would
// give (Case_Run_Arguments), its metrics gathered as it goes, and its row of results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bench/machine/machine.h"
#include "sim/bench/runner/session.h"
#include "sim/sweep/sweep_main.h"
#include "sim/sweep/sweep_spec.h"

namespace sim::sweep {

// The session of the `run` options a case's run takes (the options Case_Run_Arguments makes),
// read as `run` reads them: motor file, then parameters in order; writes file, then --set in
// order. Throws std::invalid_argument naming a bad one.
sim::bench::SessionConfig Case_Session_Config(const sim::bench::Machine& machine,
                                              const std::vector<std::string>& args);

// The results' header: case, the axes, status, the metrics, reason.
std::string Results_Header(const SweepSpec& spec);

// Case `k`'s row: its values and status, then the metrics (empty when it failed) and the reason.
std::string Results_Row(const SweepSpec& spec, uint64_t k, bool failed, const MetricFields& fields,
                        const std::string& reason);

// Runs case `k` and gives its row; a case that throws is a failed row with the message.
std::string Run_Case(sim::bench::Machine& machine, const SweepSpec& spec, const SweepHooks& hooks,
                     uint64_t k);

}  // namespace sim::sweep
