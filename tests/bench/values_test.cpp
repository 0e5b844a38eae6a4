/*
 * Checks how variable values turn into text and back: doubles and byte strings into JSON, and an
 * operator's text into the raw bits of a typed variable. The tests share no state. Most walk a
 * table of cases and carry on after a mismatch, so one run shows each case that fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "sim/bench/machine/variable_values.h"

namespace sim::bench {
namespace {

TEST(JsonDouble, ShortestRoundTripWithAPointOrExponent) {
  struct Case {
    double value;
    const char* json;
  };
  // Minus zero keeps its sign, and the quotient 1000.0 / 0.98 prints as its literal twin does. NaN
  // and the infinities come out as quoted strings, since JSON has no number for them.
  const Case cases[] = {
      {2.0, "2.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1e-300, "1e-300"},
      {1020.4081632653061, "1020.4081632653061"},
      {1000.0 / 0.98, "1020.4081632653061"},
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {-999.0, "-999.0"},
      {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
      {std::numeric_limits<double>::infinity(), "\"inf\""},
      {-std::numeric_limits<double>::infinity(), "\"-inf\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Json_Double(c.value), c.json) << c.json;
  // Compared exactly, so no digit may be lost even at the smallest subnormal, 5e-324, or the
  // largest finite double.
  for (double v : {0.3, 2.0 / 3.0, 5e-324, 1.7976931348623157e308, -22.649999999999995}) {
    EXPECT_EQ(std::strtod(Json_Double(v).c_str(), nullptr), v);
  }
}

TEST(JsonString, TelemetryBytes) {
  EXPECT_EQ(Json_String("-12\r\r\n"), "\"-12\\r\\r\\n\"");
  EXPECT_EQ(Json_String(std::string("\"\\\x01", 3)), "\"\\\"\\\\\\u0001\"");
}

TEST(ParseValue, TypesAndRanges) {
  const VarInfo u8{"Controller", VarType::U8}, i32{"Set_Position", VarType::I32},
      u32{"out_int", VarType::U32}, f64{"lamda", VarType::F64};
  struct Good {
    const VarInfo& var;
    const char* text;
    uint64_t bits;
  };
  // A negative I32 fills only the low 32 bits: -2147483648 gives 0x80000000, not a sign-extended
  // 64-bit pattern.
  const Good good[] = {
      {u8, "255", 255},
      {u8, "0", 0},
      {i32, "-2147483648", 0x80000000u},
      {i32, "2147483647", 0x7FFFFFFFu},
      {u32, "4294967295", 0xFFFFFFFFu},
      {f64, "0.95", Bits_Of(0.95)},
      {f64, "3", Bits_Of(3.0)},
      {f64, "-1e-300", Bits_Of(-1e-300)},
      {f64, "-inf", Bits_Of(-std::numeric_limits<double>::infinity())},
  };
  for (const Good& g : good) EXPECT_EQ(Parse_Value(g.var, g.text), g.bits) << g.text;
  // NaN is unequal to itself, so it is tested by class and not by value.
  EXPECT_TRUE(std::isnan(As_Double(Parse_Value(f64, "nan"))));
  struct Bad {
    const VarInfo& var;
    const char* text;
    const char* says;
  };
  // "-inf" is accepted above but "infinity" is not, and 1e999 is refused instead of becoming an
  // infinity.
  const Bad bad[] = {
      {u8, "256", "out of range"},
      {u8, "-1", "out of range"},
      {i32, "2147483648", "out of range"},
      {u32, "-1", "out of range"},
      {i32, "1.5", "not an integer"},
      {i32, "12abc", "not an integer"},
      {f64, "fast", "not a decimal"},
      {f64, "1e999", "out of range"},
      {f64, "", "empty"},
      {f64, "infinity", "not a decimal"},
  };
  for (const Bad& b : bad) {
    try {
      Parse_Value(b.var, b.text);
      ADD_FAILURE() << b.text << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.var.name), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace sim::bench
