// The quadrature encoder on the output shaft, quantised from the shaft angle: the motor's side of
// the encoder. The chip's side, the QEI1 model that counts these edges, is in sim/chip.
//
// An encoder of N lines gives 4N edges per revolution (both edges of both phases). The edge index
// of an angle is floor(angle / 2pi * 4N): the count that a position counter set to 0 at angle 0
// holds. It is the same formula on both sides of zero, so an angle just below 0 is index -1 and
// turning back and forth over one edge counts it once each way. Edges are counted from the change
// of index, never by sampling the phases, so a move of any size loses none.
#pragma once

#include <cstdint>

namespace sim::plant {

class ShaftEncoder {
 public:
  // `lines` from 1 to 2^30 - 1 (std::invalid_argument otherwise). The encoder starts at angle 0,
  // index 0.
  explicit ShaftEncoder(uint32_t lines);

  // The edge index of an output-shaft angle. Throws std::range_error for an angle that is not
  // finite or whose index does not fit comfortably in 64 bits (a diverged simulation).
  int64_t edge_index(double angle_rad) const;

  // Moves the shaft to `angle_rad` and returns the signed number of edges crossed since the last
  // position: positive forward (index up), negative backward. The caller moves it in steps short
  // enough that the shaft does not turn back within one (the motor plant moves it every
  // integration step), so the totals below count every edge in its own direction.
  int64_t move_to(double angle_rad);

  // The edge index of the current position.
  int64_t count() const { return count_; }
  // Edges crossed forward and backward since the start.
  uint64_t forward_edges() const { return forward_edges_; }
  uint64_t backward_edges() const { return backward_edges_; }
  // +1 when the last edge crossed was forward, -1 when backward; +1 before any edge.
  int last_direction() const { return last_direction_; }

  uint32_t edges_per_revolution() const { return edges_per_rev_; }

 private:
  uint32_t edges_per_rev_;
  int64_t count_ = 0;
  uint64_t forward_edges_ = 0;
  uint64_t backward_edges_ = 0;
  int last_direction_ = 1;
};

}  // namespace sim::plant
