// The figure of a session: setpoints and measurements, the command applied to the drive, what
// the adaptive law asked for before the limit, and the estimates named by the model they belong
// to, with the modes the run went through as a strip of bands above the panels.
#pragma once

#include <string>
#include <vector>

#include "sim/bench/session.h"
#include "tools/plot/figure.h"

namespace sim::bench {

// The adaptive law's request is drawn up to this far either side; beyond, at this value.
inline constexpr double kOutRealShown = 5000;

plot::Figure Session_Figure(const std::string& title, const std::vector<TickRecord>& ticks);

}  // namespace sim::bench
