#include <gtest/gtest.h>

#include "control/control_steps.h"
#include "core/Systick.h"
#include "estimation/estimator.h"
#include "estimation/initial_conditions.h"
#include "tests/firmware/motorctl_host.h"

namespace {

using Design = MotorctlTest;

struct Coefficients {
  double r1, r2, s0, s1, s2, t0, t1;
};

Coefficients Current() {
  return {r1, r2, s0, s1, s2, t0, t1};
}

constexpr double kUnset = 0.0;

TEST_F(Design, VelocityDesignsFromTheStartEstimate) {
  struct Case {
    uint8_t model;
    double r1, s0, s1, t0, t1;
  };
  const Case cases[] = {
      {1, 1.0, 2.09999998625898, -1.0, 3.33333318905258, 1.30539729435272e-07},
      {2, 1.0, -4.50033222499447, 2.26732891102252, 1.65559711134220e-04, 1.64459650263097e-04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Velocity_Model " << int(c.model));
    machine.reset();
    Initial_Condition_Velocity();
    r2 = 7.0;
    s2 = 8.0;
    Velocity_Model = c.model;
    Model_Velocity();
    EXPECT_EQ(r1, c.r1);
    EXPECT_NEAR(s0, c.s0, 1e-13);
    EXPECT_NEAR(s1, c.s1, 1e-13);
    EXPECT_NEAR(t0, c.t0, 1e-13);
    EXPECT_NEAR(t1, c.t1, 1e-18);
    EXPECT_EQ(r2, 7.0);  // the velocity design has no second-order terms
    EXPECT_EQ(s2, 8.0);
  }
  machine.reset();
  Initial_Condition_Velocity();
  Model_Velocity();
  EXPECT_EQ(s1, -1.0);  // (4.2e-18 - 0.3) / 0.3 rounds to exactly -1
}

TEST_F(Design, PositionDesignsFromTheStartEstimate) {
  machine.reset();
  Initial_Condition_Position();
  Position_Model = 1;
  Model_Position();
  EXPECT_EQ(r1, 0.5);
  EXPECT_EQ(r2, 0.5);
  EXPECT_EQ(s0, 1.0);
  EXPECT_EQ(s1, -0.5);
  EXPECT_EQ(s2, -0.5);
  EXPECT_EQ(t0, 0.999999999999999);
  EXPECT_EQ(t1, 2.75395408819753e-85);

  Position_Model = 2;
  Model_Position();
  EXPECT_EQ(r1, 0.5);
  EXPECT_EQ(r2, 0.5);
  EXPECT_EQ(s2, -0.5);
  EXPECT_EQ(s0, -0.98009966749834);
  EXPECT_NEAR(s1, 0.480198673306755, 1e-15);
  EXPECT_EQ(t0, 4.96679133402659e-05);
  EXPECT_EQ(t1, 4.93378950789292e-05);
}

TEST_F(Design, OtherSelectorValuesWriteNothing) {
  for (uint8_t selector : {0, 3, 255}) {
    machine.reset();
    Initial_Condition_Position();
    Velocity_Model = selector;
    Position_Model = selector;
    Model_Velocity();
    Model_Position();
    const Coefficients c = Current();
    for (double v : {c.r1, c.r2, c.s0, c.s1, c.s2, c.t0, c.t1}) EXPECT_EQ(v, kUnset);
  }
}

}  // namespace
