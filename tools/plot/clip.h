// Clipping polylines to the plot area, so that nothing drawn leaves it.
#pragma once

#include <vector>

#include "tools/plot/geometry.h"

namespace plot {

// The parts of the polylines inside `area` (edges included). A polyline that leaves the area
// and comes back becomes two; single-vertex polylines are kept when inside.
std::vector<Polyline> clip_polylines(const std::vector<Polyline>& lines, const Rect& area);

}  // namespace plot
