// The encoder's quantisation of the output-shaft angle and its edge counting.
#include "sim/plant/shaft_encoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using sim::plant::ShaftEncoder;

constexpr double kTwoPi = 6.283185307179586476925286766559;
// 16 lines: 64 edges per revolution.
constexpr double kEdge = kTwoPi / 64.0;

TEST(ShaftEncoder, IndexIsTheFloorOfTheAngleInEdgesOnBothSidesOfZero) {
  const ShaftEncoder encoder(16);
  EXPECT_EQ(encoder.edges_per_revolution(), 64u);
  struct Case {
    double angle;
    int64_t index;
  };
  const Case cases[] = {
      {0.0, 0},
      {1e-12, 0},
      {-1e-12, -1},
      {0.5 * kEdge, 0},
      {1.5 * kEdge, 1},
      {-0.5 * kEdge, -1},
      {-1.5 * kEdge, -2},
      {kTwoPi, 64},
      {-kTwoPi, -64},
      {1000.0 * kTwoPi + 0.5 * kEdge, 64000},
      {-1000.0 * kTwoPi - 0.5 * kEdge, -64001},
  };
  for (const Case& c : cases) EXPECT_EQ(encoder.edge_index(c.angle), c.index) << c.angle;
}

TEST(ShaftEncoder, CountsEdgesEachWayAndThroughZero) {
  ShaftEncoder encoder(16);
  EXPECT_EQ(encoder.move_to(2.5 * kEdge), 2);
  EXPECT_EQ(encoder.last_direction(), 1);
  // Back over the start position: edges 2, 1, 0 and then -1 are crossed.
  EXPECT_EQ(encoder.move_to(-1.5 * kEdge), -4);
  EXPECT_EQ(encoder.count(), -2);
  EXPECT_EQ(encoder.last_direction(), -1);
  // Wiggling inside one edge crosses nothing.
  EXPECT_EQ(encoder.move_to(-1.1 * kEdge), 0);
  EXPECT_EQ(encoder.last_direction(), -1);
  EXPECT_EQ(encoder.move_to(0.0), 2);
  EXPECT_EQ(encoder.forward_edges(), 4u);
  EXPECT_EQ(encoder.backward_edges(), 4u);
}

TEST(ShaftEncoder, AMoveOfAnySizeLosesNoEdges) {
  ShaftEncoder encoder(16);
  EXPECT_EQ(encoder.move_to(1000.0 * kTwoPi + 0.5 * kEdge), 64000);
  EXPECT_EQ(encoder.move_to(-1000.0 * kTwoPi - 0.5 * kEdge), -128001);
  EXPECT_EQ(encoder.count(), -64001);
}

TEST(ShaftEncoder, RejectsZeroLinesAndAnglesItCannotCount) {
  EXPECT_THROW(ShaftEncoder(0), std::invalid_argument);
  ShaftEncoder encoder(16);
  encoder.move_to(3.5 * kEdge);
  EXPECT_THROW(encoder.move_to(std::numeric_limits<double>::quiet_NaN()), std::range_error);
  EXPECT_THROW(encoder.move_to(std::numeric_limits<double>::infinity()), std::range_error);
  EXPECT_THROW(encoder.move_to(1e300), std::range_error);
  EXPECT_EQ(encoder.count(), 3);  // unchanged by the rejected moves
}

}  // namespace
