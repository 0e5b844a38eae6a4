// Motor files: `name = value` lines with comments, errors that name the file and the line.
#include "sim/plant/motor_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using sim::plant::load_motor_file;
using sim::plant::MotorFileError;
using sim::plant::MotorParams;
using sim::plant::parse_motor_text;

TEST(MotorFile, AppliesLinesOverTheBaseAndIgnoresCommentsAndBlankLines) {
  const char* text =
      "# bench motor, spare unit\n"
      "\n"
      "  resistance = 3.5   # measured cold\r\n"
      "encoder_lines=128\n"
      "\t# gear_ratio = 50\n"
      "inertia_load = 2e-6";  // last line without a newline
  MotorParams base;
  base.supply_voltage = 24.0;
  const MotorParams p = parse_motor_text(text, "spare.txt", base);
  EXPECT_EQ(p.resistance, 3.5);
  EXPECT_EQ(p.encoder_lines, 128u);
  EXPECT_EQ(p.inertia_load, 2e-6);
  EXPECT_EQ(p.gear_ratio, MotorParams{}.gear_ratio);  // commented out
  EXPECT_EQ(p.supply_voltage, 24.0);                  // from the base
}

TEST(MotorFile, ErrorsNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* expected;
  };
  const Case cases[] = {
      {"resistance = 4\nresistanse = 4\n", 2, "unknown motor parameter 'resistanse'"},
      {"# header\nresistance 4\n", 2, "expected 'name = value', got 'resistance 4'"},
      {"= 4\n", 1, "expected 'name = value'"},
      {"\n\n\ninertia_load = heavy\n", 4, "'heavy' is not a number"},
      {"gear_ratio = 0.5 # reduction the wrong way\n", 1, "'gear_ratio' must be >= 1"},
      {"coulomb_friction =\n", 1, "'coulomb_friction'"},
      {"inductance = 1e-3\nresistance = 4\ninductance = 2e-3\n", 3, "already set on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    try {
      parse_motor_text(c.text, "motor.txt", MotorParams{});
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const MotorFileError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.line(), c.line) << message;
      EXPECT_EQ(message.rfind("motor.txt:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

TEST(MotorFile, InvalidBaseIsReportedWithoutALine) {
  MotorParams base;
  base.resistance = -1.0;
  try {
    parse_motor_text("gear_ratio = 10\n", "motor.txt", base);
    FAIL() << "accepted a base with a negative resistance";
  } catch (const MotorFileError& e) {
    EXPECT_EQ(e.line(), 0);
    EXPECT_NE(std::string(e.what()).find("motor.txt: motor parameter 'resistance'"),
              std::string::npos)
        << e.what();
  }
}

TEST(MotorFile, LoadsAFileAndNamesOneThatCannotBeOpened) {
  const std::string path =
      testing::TempDir() + "/plant_motor_file_test_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path);
    out << "supply_voltage = 6\n";
  }
  EXPECT_EQ(load_motor_file(path).supply_voltage, 6.0);

  const std::string missing = testing::TempDir() + "/no_such_motor.txt";
  try {
    load_motor_file(missing);
    FAIL() << "read a missing file";
  } catch (const MotorFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot open the file", 0), 0u) << e.what();
  }
}

TEST(MotorFile, ShippedDefaultMotorFileIsTheBuiltInDefaults) {
  const MotorParams from_file = load_motor_file(PLANT_DEFAULT_MOTOR_FILE);
  const MotorParams defaults;
  for (const auto name : MotorParams::param_names()) {
    EXPECT_EQ(from_file.get_param(name), defaults.get_param(name)) << name;
  }
}

}  // namespace
