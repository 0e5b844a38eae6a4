// Turning a series into pixel-space polylines with a bounded number of vertices.
//
// Samples are mapped to pixels and grouped into runs that fall in the same pixel column; of
// each run only the first, the lowest, the highest and the last sample are kept, in their
// original order. The drawn line covers exactly the same pixels as the full series would,
// spikes included, with at most four vertices per column. Samples left or right of the plot
// area are gathered into one run per side, so zooming in on a long run stays cheap.
#pragma once

#include <vector>

#include "tools/plot/figure.h"
#include "tools/plot/geometry.h"

namespace plot {

// The polylines of `series` under the maps. A NaN y ends the current polyline (a gap); an
// infinite y or a non-finite x skips the sample. A step series holds each value until the next
// sample's x, and up to the x of a NaN sample that starts a gap. A polyline may consist of a
// single vertex (an isolated sample), which the renderers draw as a dot.
std::vector<Polyline> trace_series(const Series& series, const AxisMap& x_map,
                                   const AxisMap& y_map);

}  // namespace plot
