// The name a run's summary gives the signal that stopped it: "SIGINT", "SIGTERM", "SIGHUP", or
// "signal N" for any other.
#pragma once

#include <string>

namespace names {

std::string signal_name(int signal);

}  // namespace names
