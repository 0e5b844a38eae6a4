#include "sim/plant/shaft_encoder.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace sim::plant {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Indices are kept well inside int64 so that differences of two of them cannot overflow.
constexpr double kIndexLimit = 4.0e18;

}  // namespace

ShaftEncoder::ShaftEncoder(uint32_t lines) : edges_per_rev_(0) {
  if (lines < 1 || lines > UINT32_MAX / 4) {  // 4 edges per line must fit in 32 bits
    throw std::invalid_argument("encoder lines must be between 1 and " +
                                std::to_string(UINT32_MAX / 4) + ", got " + std::to_string(lines));
  }
  edges_per_rev_ = 4 * lines;
}

int64_t ShaftEncoder::edge_index(double angle_rad) const {
  // Divided by 2pi first, then scaled: the order is part of the definition, so every user of
  // the formula lands on the same side of an edge.
  const double index = std::floor(angle_rad / kTwoPi * static_cast<double>(edges_per_rev_));
  if (!(std::fabs(index) < kIndexLimit)) {
    throw std::range_error("encoder angle " + std::to_string(angle_rad) +
                           " rad is not finite or too large to count");
  }
  return static_cast<int64_t>(index);
}

int64_t ShaftEncoder::move_to(double angle_rad) {
  const int64_t index = edge_index(angle_rad);
  const int64_t crossed = index - count_;
  if (crossed > 0) {
    forward_edges_ += static_cast<uint64_t>(crossed);
    last_direction_ = 1;
  } else if (crossed < 0) {
    backward_edges_ += static_cast<uint64_t>(-crossed);
    last_direction_ = -1;
  }
  count_ = index;
  return crossed;
}

}  // namespace sim::plant
