// The programs the live view's tests start (the bench, the telemetry tool, the browser), and the
// address a program prints for its live view.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/child_process.h"

namespace live_test {

using test_support::ChildProcess;

// The live view's address as the program printed it ("live view on http://HOST:PORT/"), or 0.
uint16_t Live_View_Port(const std::string& err);

}  // namespace live_test
