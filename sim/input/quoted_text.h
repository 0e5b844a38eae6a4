// Bad text from a user's input, as an error message shows it: between quotes, control and
// non-ASCII bytes escaped, and cut after kQuotedMax characters with the full length said, so a
// 20 MB field or a NUL byte cannot swamp or cut short the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim::input {

inline constexpr size_t kQuotedMax = 60;

// 'text', or 'first 60 characters...' (N bytes).
std::string Quoted(std::string_view text);

}  // namespace sim::input
