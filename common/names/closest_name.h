// "did you mean ...?" for a name a person typed: a variable, an option, a parameter. The closest
// known name by edits (a letter added, dropped, changed or two swapped), ignoring case, when it
// is close enough to be what was meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace names {

// The known name nearest to `typed`, if it is within a third of the typed length in edits (at
// least one); a name that differs only in case always is. Ties go to the first in `known`.
std::optional<std::string> closest_name(std::string_view typed,
                                        const std::vector<std::string>& known);

// " (did you mean NAME?)" or "" when no known name is close.
std::string did_you_mean(std::string_view typed, const std::vector<std::string>& known);

}  // namespace names
