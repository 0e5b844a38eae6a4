// The per-tick CSV and the plot of a session.
#pragma once

#include <string>
#include <vector>

#include "sim/bench/outputs/thinned_series.h"
#include "sim/bench/outputs/tick_record.h"
#include "tools/plot/figure.h"

namespace sim::bench {

// Appended to `out`.
void Write_Csv_Header(std::string& out);
void Write_Csv_Row(std::string& out, const TickRecord& r);

// "PID velocity", "adaptive position, model 2", ... for the mode a tick ran in.
std::string Mode_Name(const TickRecord& r);

}  // namespace sim::bench
