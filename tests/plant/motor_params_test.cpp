// Motor parameters: what counts as physical, and setting them by name from text.
#include "sim/plant/motor_params.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

using sim::plant::MotorParams;
using sim::plant::ParamError;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every parameter as text, to compare two parameter sets field by field.
std::string All_Params(const MotorParams& p) {
  std::string text;
  for (const auto name : MotorParams::param_names()) {
    text += std::string(name) + "=" + p.get_param(name) + ";";
  }
  return text;
}

// The ParamError message of `f`, or a failure when it does not throw one.
std::string Param_Error_Of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ParamError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no ParamError thrown";
  return {};
}

TEST(MotorParams, ValidateNamesTheNonPhysicalParameter) {
  struct Case {
    const char* name;
    std::function<void(MotorParams&)> spoil;
  };
  const Case cases[] = {
      {"resistance", [](MotorParams& p) { p.resistance = 0.0; }},
      {"resistance", [](MotorParams& p) { p.resistance = -4.0; }},
      {"inductance", [](MotorParams& p) { p.inductance = 0.0; }},
      {"torque_constant", [](MotorParams& p) { p.torque_constant = -0.02; }},
      {"inertia_rotor", [](MotorParams& p) { p.inertia_rotor = 0.0; }},
      {"inertia_load", [](MotorParams& p) { p.inertia_load = -1e-6; }},
      {"viscous_friction", [](MotorParams& p) { p.viscous_friction = -1e-6; }},
      {"coulomb_friction", [](MotorParams& p) { p.coulomb_friction = -1e-3; }},
      {"gear_ratio", [](MotorParams& p) { p.gear_ratio = 0.5; }},
      {"supply_voltage", [](MotorParams& p) { p.supply_voltage = 0.0; }},
      {"encoder_lines", [](MotorParams& p) { p.encoder_lines = 0; }},
      {"inductance", [](MotorParams& p) { p.inductance = kNaN; }},
      {"inertia_load", [](MotorParams& p) { p.inertia_load = kNaN; }},
      {"coulomb_friction", [](MotorParams& p) { p.coulomb_friction = kInf; }},
      {"gear_ratio", [](MotorParams& p) { p.gear_ratio = kNaN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ", " << c.name);
    MotorParams p;
    c.spoil(p);
    const std::string message = Param_Error_Of([&] { p.validate(); });
    EXPECT_NE(message.find(std::string("'") + c.name + "'"), std::string::npos) << message;
  }
}

TEST(MotorParams, LimitsThatAreStillPhysicalPass) {
  MotorParams p;
  EXPECT_NO_THROW(p.validate());
  p.inertia_load = 0.0;  // no load on the output shaft
  p.viscous_friction = 0.0;
  p.coulomb_friction = 0.0;
  p.gear_ratio = 1.0;  // direct drive
  p.encoder_lines = 1;
  EXPECT_NO_THROW(p.validate());
}

TEST(MotorParams, SetParamReadsNumbersOfEachKind) {
  MotorParams p;
  p.set_param("inertia_load", "2e-6");
  p.set_param(" supply_voltage ", " +24 \t");
  p.set_param("encoder_lines", "32");
  p.set_param("coulomb_friction", "0");
  EXPECT_EQ(p.inertia_load, 2e-6);
  EXPECT_EQ(p.supply_voltage, 24.0);
  EXPECT_EQ(p.encoder_lines, 32u);
  EXPECT_EQ(p.coulomb_friction, 0.0);
}

TEST(MotorParams, SetParamErrorsNameWhatWasWrongAndChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> expected;  // substrings of the message
  };
  const Case cases[] = {
      {"resistence",
       "4",
       {"unknown motor parameter 'resistence'", "resistance, inductance,", "encoder_lines"}},
      {"inertia_load", "2e-6x", {"'inertia_load'", "'2e-6x' is not a number"}},
      {"inertia_load", "", {"'inertia_load'", "empty"}},
      {"resistance", "1e999", {"'resistance'", "'1e999' is out of range"}},
      {"resistance", "-4", {"'resistance' must be > 0", "-4"}},
      {"gear_ratio", "0.9", {"'gear_ratio' must be >= 1"}},
      {"inductance", "nan", {"'inductance' must be a finite number"}},
      {"encoder_lines", "4.5", {"'encoder_lines'", "'4.5' is not a whole number"}},
      {"encoder_lines", "-1", {"'encoder_lines'", "'-1' is not a whole number"}},
      {"encoder_lines", "0", {"'encoder_lines' must be between 1 and 1073741823, got 0"}},
      {"encoder_lines", "1073741824", {"'encoder_lines' must be between 1 and 1073741823"}},
      {"encoder_lines", "4294967296", {"'4294967296' is out of range"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    MotorParams p;
    const std::string before = All_Params(p);
    const std::string message = Param_Error_Of([&] { p.set_param(c.name, c.text); });
    for (const std::string& part : c.expected) {
      EXPECT_NE(message.find(part), std::string::npos) << "message: " << message;
    }
    EXPECT_EQ(All_Params(p), before);
  }
}

TEST(MotorParams, GetParamReadsBackExactly) {
  MotorParams p;
  p.inertia_load = 0.1 + 0.2;  // a value with no short decimal form
  p.encoder_lines = sim::plant::kMaxEncoderLines;
  MotorParams copy;
  for (const auto name : MotorParams::param_names()) copy.set_param(name, p.get_param(name));
  EXPECT_EQ(copy.inertia_load, p.inertia_load);
  EXPECT_EQ(All_Params(copy), All_Params(p));
  EXPECT_THROW(p.get_param("nonsense"), ParamError);
}

}  // namespace
