// The page of the live view, its script and its style: the files in tools/live/page/, built into
// the program so that it serves them from memory.
#pragma once

namespace live {

extern const char kIndexHtml[];
extern const char kLiveJs[];
extern const char kLiveCss[];

}  // namespace live
