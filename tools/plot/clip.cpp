#include "tools/plot/clip.h"

#include <algorithm>

namespace plot {
namespace {

// Liang-Barsky: the parameter interval [t0, t1] of segment a->b inside the area, if any.
bool clip_segment(PixelPoint a, PixelPoint b, const Rect& area, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - area.x0, area.x1 - a.x, a.y - area.y0, area.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;  // parallel to this edge and outside it
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

// The point at parameter t, kept inside the area against rounding of the edge crossing.
PixelPoint along(PixelPoint a, PixelPoint b, double t, const Rect& area) {
  PixelPoint p = t == 0 ? a : t == 1 ? b : PixelPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  return {std::clamp(p.x, area.x0, area.x1), std::clamp(p.y, area.y0, area.y1)};
}

}  // namespace

std::vector<Polyline> clip_polylines(const std::vector<Polyline>& lines, const Rect& area) {
  std::vector<Polyline> out;
  for (const Polyline& line : lines) {
    if (line.size() == 1) {
      if (area.contains(line[0])) out.push_back(line);
      continue;
    }
    Polyline current;
    auto close = [&] {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    };
    for (size_t i = 1; i < line.size(); ++i) {
      double t0, t1;
      if (!clip_segment(line[i - 1], line[i], area, t0, t1)) {
        close();
        continue;
      }
      if (t0 > 0 || current.empty()) {
        close();
        current.push_back(along(line[i - 1], line[i], t0, area));
      }
      current.push_back(along(line[i - 1], line[i], t1, area));
      if (t1 < 1) close();
    }
    close();
  }
  return out;
}

}  // namespace plot
