#include "sim/plant/motor_params.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "common/names/closest_name.h"
#include "sim/input/quoted_text.h"

namespace sim::plant {
namespace {

// What a parameter's value must satisfy to describe a motor that exists.
enum class Rule { kPositive, kNonNegative, kAtLeastOne };

// One named parameter: either a real number or a count, and its rule.
struct Entry {
  std::string_view name;
  double MotorParams::*real;
  uint32_t MotorParams::*count;
  Rule rule;
};

constexpr Entry kEntries[] = {
    {"resistance", &MotorParams::resistance, nullptr, Rule::kPositive},
    {"inductance", &MotorParams::inductance, nullptr, Rule::kPositive},
    {"torque_constant", &MotorParams::torque_constant, nullptr, Rule::kPositive},
    {"inertia_rotor", &MotorParams::inertia_rotor, nullptr, Rule::kPositive},
    {"inertia_load", &MotorParams::inertia_load, nullptr, Rule::kNonNegative},
    {"viscous_friction", &MotorParams::viscous_friction, nullptr, Rule::kNonNegative},
    {"coulomb_friction", &MotorParams::coulomb_friction, nullptr, Rule::kNonNegative},
    {"gear_ratio", &MotorParams::gear_ratio, nullptr, Rule::kAtLeastOne},
    {"supply_voltage", &MotorParams::supply_voltage, nullptr, Rule::kPositive},
    {"encoder_lines", nullptr, &MotorParams::encoder_lines, Rule::kAtLeastOne},
};

std::string known_names() {
  std::string list;
  for (const Entry& e : kEntries) {
    if (!list.empty()) list += ", ";
    list += e.name;
  }
  return list;
}

const Entry& find_entry(std::string_view name) {
  for (const Entry& e : kEntries) {
    if (e.name == name) return e;
  }
  std::vector<std::string> known;
  for (const Entry& e : kEntries) known.emplace_back(e.name);
  throw ParamError("unknown motor parameter " + sim::input::Quoted(name) +
                   names::did_you_mean(name, known) + "; known parameters: " + known_names());
}

std::string format_real(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

[[noreturn]] void reject_text(const Entry& e, std::string_view text, std::string_view why) {
  throw ParamError("motor parameter '" + std::string(e.name) + "': " + sim::input::Quoted(text) +
                   " " + std::string(why));
}

void check_real(const Entry& e, double value) {
  const auto fail = [&](std::string_view need) {
    throw ParamError("motor parameter '" + std::string(e.name) + "' must be " + std::string(need) +
                     ", got " + format_real(value));
  };
  if (!std::isfinite(value)) fail("a finite number");
  switch (e.rule) {
    case Rule::kPositive:
      if (!(value > 0.0)) fail("> 0");
      break;
    case Rule::kNonNegative:
      if (!(value >= 0.0)) fail(">= 0");
      break;
    case Rule::kAtLeastOne:
      if (!(value >= 1.0)) fail(">= 1");
      break;
  }
}

void check_count(const Entry& e, uint32_t value) {
  if (value < 1 || value > kMaxEncoderLines) {
    throw ParamError("motor parameter '" + std::string(e.name) + "' must be between 1 and " +
                     std::to_string(kMaxEncoderLines) + ", got " + std::to_string(value));
  }
}

double parse_real(const Entry& e, std::string_view text) {
  std::string_view digits = text;
  // A leading '+' is accepted as people write it; the number parser itself does not take one.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range) reject_text(e, text, "is out of range");
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    reject_text(e, text, "is not a number");
  }
  return value;
}

uint32_t parse_count(const Entry& e, std::string_view text) {
  uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    reject_text(e, text, "is not a whole number");
  }
  if (value > std::numeric_limits<uint32_t>::max()) reject_text(e, text, "is out of range");
  return static_cast<uint32_t>(value);
}

}  // namespace

void MotorParams::validate() const {
  for (const Entry& e : kEntries) {
    if (e.real != nullptr) {
      check_real(e, this->*e.real);
    } else {
      check_count(e, this->*e.count);
    }
  }
}

void MotorParams::set_param(std::string_view name, std::string_view value) {
  const Entry& e = find_entry(trim(name));
  const std::string_view text = trim(value);
  if (text.empty()) reject_text(e, text, "is empty; a number is needed");
  // Parse and check first, assign last, so a rejected value leaves the parameters unchanged.
  if (e.real != nullptr) {
    const double parsed = parse_real(e, text);
    check_real(e, parsed);
    this->*e.real = parsed;
  } else {
    const uint32_t parsed = parse_count(e, text);
    check_count(e, parsed);
    this->*e.count = parsed;
  }
}

std::string MotorParams::get_param(std::string_view name) const {
  const Entry& e = find_entry(trim(name));
  if (e.real != nullptr) return format_real(this->*e.real);
  return std::to_string(this->*e.count);
}

std::vector<std::string_view> MotorParams::param_names() {
  std::vector<std::string_view> names;
  for (const Entry& e : kEntries) names.push_back(e.name);
  return names;
}

bool MotorParams::is_count(std::string_view name) {
  return find_entry(trim(name)).count != nullptr;
}

}  // namespace sim::plant
