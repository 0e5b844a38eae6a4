#include "sim/bench/machine/variable_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/names/closest_name.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {

using sim::input::Quoted;

double As_Double(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint64_t Bits_Of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

namespace {

bool Parse_Index(std::string_view& rest, unsigned& index) {
  if (rest.empty() || rest.front() != '[') return false;
  const size_t close = rest.find(']');
  if (close == std::string_view::npos || close == 1) return false;
  const std::string_view digits = rest.substr(1, close - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  rest.remove_prefix(close + 1);
  return true;
}

template <size_t N>
char* Copy(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

}  // namespace

ElementRef Find_Element(const Machine& machine, std::string_view name) {
  const size_t bracket = name.find('[');
  const std::string base(name.substr(0, bracket));
  const VarInfo* var = machine.find(base);
  if (!var) {
    std::vector<std::string> known;
    for (const VarInfo& v : machine.variables()) known.push_back(v.name);
    throw std::invalid_argument("unknown variable " + Quoted(name) +
                                names::did_you_mean(base, known));
  }
  const bool is_array = var->rows * var->cols > 1;
  if (bracket == std::string_view::npos) {
    if (is_array) {
      throw std::invalid_argument("'" + base + "' is a " + std::to_string(var->rows) + "x" +
                                  std::to_string(var->cols) + " array: name an element, as " +
                                  base + "[0][0]");
    }
    return {var, 0};
  }
  std::string_view rest = name.substr(bracket);
  unsigned row = 0, col = 0;
  if (!is_array || !Parse_Index(rest, row) || !Parse_Index(rest, col) || !rest.empty()) {
    throw std::invalid_argument("bad element " + Quoted(name) + ": expected " + base +
                                (is_array ? "[row][column]" : " without an index"));
  }
  if (row >= var->rows || col >= var->cols) {
    throw std::invalid_argument("element " + Quoted(name) + " is outside " + base + "'s " +
                                std::to_string(var->rows) + "x" + std::to_string(var->cols));
  }
  return {var, row * var->cols + col};
}

uint64_t Parse_Value(const VarInfo& var, std::string_view text) {
  const std::string shown = Quoted(text);
  if (text.empty()) throw std::invalid_argument("empty value for " + var.name);
  if (var.type == VarType::F64) {
    if (text == "nan") return Bits_Of(std::numeric_limits<double>::quiet_NaN());
    if (text == "inf" || text == "+inf") return Bits_Of(std::numeric_limits<double>::infinity());
    if (text == "-inf") return Bits_Of(-std::numeric_limits<double>::infinity());
    double value = 0.0;
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] =
        std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
      throw std::invalid_argument("value " + shown + " is out of range for double " + var.name);
    }
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(value) ||
        std::isinf(value)) {
      throw std::invalid_argument("value " + shown + " of " + var.name +
                                  " is not a decimal number, nan, inf or -inf");
    }
    return Bits_Of(value);
  }
  int64_t value = 0;
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    throw std::invalid_argument("value " + shown + " is out of range for " + var.name);
  }
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("value " + shown + " of " + var.name + " is not an integer");
  }
  int64_t low = 0, high = 0;
  const char* type_name = "";
  switch (var.type) {
    case VarType::U8:
      low = 0, high = 255, type_name = "an 8-bit setting (0..255)";
      break;
    case VarType::I32:
      low = INT32_MIN, high = INT32_MAX, type_name = "a signed 32-bit variable";
      break;
    case VarType::U32:
      low = 0, high = UINT32_MAX, type_name = "an unsigned 32-bit variable";
      break;
    case VarType::F64:
      break;
  }
  if (value < low || value > high) {
    throw std::invalid_argument("value " + std::string(text) + " is out of range for " + var.name +
                                ", " + type_name);
  }
  const uint64_t mask = var.type == VarType::U8 ? 0xFFu : 0xFFFFFFFFu;
  return static_cast<uint64_t>(value) & mask;
}

char* Format_Json_Double(char* at, double value) {
  if (std::isnan(value)) return Copy(at, "\"nan\"");
  if (std::isinf(value)) return value > 0 ? Copy(at, "\"inf\"") : Copy(at, "\"-inf\"");
  char* end = std::to_chars(at, at + kJsonValueBytes, value).ptr;
  for (const char* c = at; c != end; c++) {
    if (*c == '.' || *c == 'e') return end;
  }
  return Copy(end, ".0");
}

char* Format_Json_Value(char* at, VarType type, uint64_t bits) {
  switch (type) {
    case VarType::U8:
    case VarType::U32:
      return std::to_chars(at, at + kJsonValueBytes, bits).ptr;
    case VarType::I32:
      return std::to_chars(at, at + kJsonValueBytes,
                           static_cast<int32_t>(static_cast<uint32_t>(bits)))
          .ptr;
    case VarType::F64:
      return Format_Json_Double(at, As_Double(bits));
  }
  return Copy(at, "null");
}

char* Format_Json_String(char* at, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  *at++ = '"';
  for (unsigned char c : bytes) {
    switch (c) {
      case '"':
        at = Copy(at, "\\\"");
        break;
      case '\\':
        at = Copy(at, "\\\\");
        break;
      case '\n':
        at = Copy(at, "\\n");
        break;
      case '\r':
        at = Copy(at, "\\r");
        break;
      case '\t':
        at = Copy(at, "\\t");
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          at = Copy(at, "\\u00");
          *at++ = kHex[c >> 4];
          *at++ = kHex[c & 0xF];
        } else {
          *at++ = static_cast<char>(c);
        }
    }
  }
  *at++ = '"';
  return at;
}

std::string Json_Double(double value) {
  char text[kJsonValueBytes];
  return std::string(text, Format_Json_Double(text, value));
}

std::string Json_String(std::string_view bytes) {
  std::string text(2 + kJsonEscapedByteBytes * bytes.size(), '\0');
  text.resize(static_cast<size_t>(Format_Json_String(text.data(), bytes) - text.data()));
  return text;
}

}  // namespace sim::bench
