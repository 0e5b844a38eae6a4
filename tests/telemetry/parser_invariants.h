// Properties every parse must have, whatever the input: checked by the fuzz target and by the
// deterministic random-input test.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace telemetry_test {

// Parses `data` in several ways and returns a description of the first property that fails,
// or an empty string:
// - one Line per line of the input (split at LF, a trailing part without LF included), at that
//   line's offset, so offsets strictly increase and every byte is accounted for;
// - a line is a value exactly when a plain reading of its text says so, with that value and
//   line end, and its malformed kind agrees where the kind is plain (empty, sign only, out of
//   range, too long);
// - the result does not depend on how the input is cut into chunks;
// - opened mid-stream, only the first line changes (to "leading");
// - a reset_line() at any point equals parsing the two parts as separate streams.
std::string Check_Parser_Invariants(std::span<const uint8_t> data);

}  // namespace telemetry_test
