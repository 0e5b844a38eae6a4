#include "tools/telemetry/baud_rate.h"

#include <array>

namespace telemetry {

namespace {

struct Rate {
  uint32_t baud;
  speed_t code;
};

constexpr std::array kRates = {
    Rate{50, B50},           Rate{75, B75},           Rate{110, B110},
    Rate{134, B134},         Rate{150, B150},         Rate{200, B200},
    Rate{300, B300},         Rate{600, B600},         Rate{1200, B1200},
    Rate{1800, B1800},       Rate{2400, B2400},       Rate{4800, B4800},
    Rate{9600, B9600},       Rate{19200, B19200},     Rate{38400, B38400},
    Rate{57600, B57600},     Rate{115200, B115200},   Rate{230400, B230400},
    Rate{460800, B460800},   Rate{500000, B500000},   Rate{576000, B576000},
    Rate{921600, B921600},   Rate{1000000, B1000000}, Rate{1152000, B1152000},
    Rate{1500000, B1500000}, Rate{2000000, B2000000}, Rate{2500000, B2500000},
    Rate{3000000, B3000000}, Rate{3500000, B3500000}, Rate{4000000, B4000000},
};

constexpr auto kBauds = [] {
  std::array<uint32_t, kRates.size()> bauds{};
  for (size_t n = 0; n < kRates.size(); n++) bauds[n] = kRates[n].baud;
  return bauds;
}();

}  // namespace

std::span<const uint32_t> standard_baud_rates() {
  return kBauds;
}

std::optional<speed_t> termios_speed(uint32_t baud) {
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) return rate.code;
  }
  return std::nullopt;
}

}  // namespace telemetry
