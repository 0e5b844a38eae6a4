// The standard serial rates a terminal can be set to, and their termios codes.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <span>

namespace telemetry {

// Every rate termios has a code for, ascending.
std::span<const uint32_t> standard_baud_rates();

// The termios code of `baud`, or nothing when it is not a standard rate.
std::optional<speed_t> termios_speed(uint32_t baud);

}  // namespace telemetry
