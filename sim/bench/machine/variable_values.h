// Reading and writing firmware variables by name: element names like `theta[2][0]`, decimal text
// checked against the variable's type, and the JSON form a trace prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/bench/machine/machine.h"

namespace sim::bench {

// A variable and one of its elements, found from a name like `Set_Position` or `P[1][3]`.
struct ElementRef {
  const VarInfo* var = nullptr;
  unsigned index = 0;  // row * cols + col
};

// Throws std::invalid_argument naming the name when it is unknown or its indices are wrong.
ElementRef Find_Element(const Machine& machine, std::string_view name);

// Decimal text to the element's raw bits: integers range-checked for the variable's width;
// doubles as a decimal, an integer, nan, inf or -inf. Throws std::invalid_argument saying why.
uint64_t Parse_Value(const VarInfo& var, std::string_view text);

// The shortest decimal that reads back to the same double, always with a '.' or an exponent;
// non-finite values as the JSON strings "nan", "inf", "-inf".
std::string Json_Double(double value);

// A JSON string literal of raw bytes (control bytes escaped).
std::string Json_String(std::string_view bytes);

// The same, formatted at `at`, returning the end: without a string of their own, for the
// trace's line buffer. A value takes at most kJsonValueBytes characters, a string literal at most
// 2 + kJsonEscapedByteBytes per byte.
inline constexpr size_t kJsonValueBytes = 32;
inline constexpr size_t kJsonEscapedByteBytes = 6;
char* Format_Json_Double(char* at, double value);
// An element's value: integers as integers, doubles as Json_Double.
char* Format_Json_Value(char* at, VarType type, uint64_t bits);
char* Format_Json_String(char* at, std::string_view bytes);

double As_Double(uint64_t bits);
uint64_t Bits_Of(double value);

}  // namespace sim::bench
