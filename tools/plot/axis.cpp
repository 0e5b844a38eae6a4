#include "tools/plot/axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace plot {
namespace {

constexpr double kMaxFinite = std::numeric_limits<double>::max();

double clamp_finite(double v) {
  return std::clamp(v, -kMaxFinite, kMaxFinite);
}

// A span this small relative to the values cannot be told apart in tick labels.
bool too_narrow(double lo, double hi) {
  double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  return hi - lo <= magnitude * 1e-12 || hi - lo < std::numeric_limits<double>::min();
}

Range around(double centre) {
  double half = centre == 0 ? 1.0 : std::fabs(centre) * 0.1;
  return {clamp_finite(centre - half), clamp_finite(centre + half)};
}

std::string to_text(double v, std::chars_format format, int precision) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, format, precision);
  return std::string(buffer, result.ptr);
}

// "2.50e-06" -> "2.5e-6", "1.0e+06" -> "1e6".
std::string compact_exponent(const std::string& text) {
  size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  std::string exponent = text.substr(e + 1);
  bool negative = exponent[0] == '-';
  size_t digits = exponent.find_first_not_of("+-0");
  if (digits == std::string::npos) return mantissa;
  return mantissa + "e" + (negative ? "-" : "") + exponent.substr(digits);
}

}  // namespace

Range padded_range(const Extent& extent, double margin) {
  if (extent.empty()) return {0, 1};
  double lo = extent.lo(), hi = extent.hi();
  if (too_narrow(lo, hi)) return around(lo / 2 + hi / 2);
  // Each product is finite, so the padding is too, even for a span near the largest double.
  double pad = margin * hi - margin * lo;
  return {clamp_finite(lo - pad), clamp_finite(hi + pad)};
}

Range merge_range(std::optional<double> lo, std::optional<double> hi, const Range& automatic) {
  Range r{lo.value_or(automatic.lo), hi.value_or(automatic.hi)};
  if (lo && hi) return r;
  if (lo && !(r.hi > r.lo && !too_narrow(r.lo, r.hi))) r.hi = around(*lo).hi;
  if (hi && !(r.hi > r.lo && !too_narrow(r.lo, r.hi))) r.lo = around(*hi).lo;
  return r;
}

namespace {

Ticks ticks_for(const Range& range, int target) {
  Ticks ticks;
  double raw = range.hi / target - range.lo / target;
  if (!(raw > 0) || !std::isfinite(raw)) return ticks;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  if (!(power > 0) || !std::isfinite(power)) return ticks;
  double fraction = raw / power;
  // The slack keeps a quotient that should be exactly 1, 2 or 5 from rounding up a step.
  constexpr double kSlack = 1 + 1e-9;
  double nice = fraction <= kSlack       ? 1
                : fraction <= 2 * kSlack ? 2
                : fraction <= 5 * kSlack ? 5
                                         : 10;
  ticks.step = nice * power;
  if (!std::isfinite(ticks.step)) ticks.step = power;  // only for spans near the largest double
  // Ticks on the ends count even when the division rounds them just outside.
  double first = std::ceil(range.lo / ticks.step - 1e-9);
  double last = std::floor(range.hi / ticks.step + 1e-9);
  for (double k = first; k <= last && ticks.values.size() <= static_cast<size_t>(target) + 2; ++k) {
    double v = k * ticks.step;
    if (std::fabs(v) < ticks.step * 1e-9) v = 0;  // no "-0" or 1e-17 at the origin
    if (std::isfinite(v)) ticks.values.push_back(std::clamp(v, range.lo, range.hi));
  }
  return ticks;
}

}  // namespace

Ticks nice_ticks(const Range& range, int target) {
  target = std::max(target, 2);  // so that the span divided by it is finite
  // A short axis whose range falls between ticks asks for a finer step, up to a point.
  Ticks ticks = ticks_for(range, target);
  for (int finer = target + 1; ticks.values.size() < 2 && finer <= 4 * target; ++finer) {
    ticks = ticks_for(range, finer);
  }
  return ticks;
}

std::vector<std::string> tick_labels(const Ticks& ticks) {
  std::vector<std::string> labels;
  if (ticks.values.empty()) return labels;
  double largest = 0;
  for (double v : ticks.values) largest = std::max(largest, std::fabs(v));
  int step_exponent = static_cast<int>(std::floor(std::log10(ticks.step) + 1e-9));
  int value_exponent = largest > 0 ? static_cast<int>(std::floor(std::log10(largest) + 1e-9)) : 0;
  bool fixed = step_exponent >= -4 && value_exponent < 6;
  for (double v : ticks.values) {
    if (v == 0) {
      labels.push_back("0");
    } else if (fixed) {
      labels.push_back(to_text(v, std::chars_format::fixed, std::max(0, -step_exponent)));
    } else {
      int precision = std::clamp(value_exponent - step_exponent, 0, 16);
      labels.push_back(compact_exponent(to_text(v, std::chars_format::scientific, precision)));
    }
  }
  return labels;
}

}  // namespace plot
