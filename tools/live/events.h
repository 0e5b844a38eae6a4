// The server-sent events of the live view's stream, one JSON object on one data line each:
//   layout  the title, panels and series, the window and the history length (first, and again
//           after a reconnect: the page then starts over);
//   data    new samples as columns {"first", "t": [...], "v": [[series 0...], ...]}, new marks,
//           the status when it changed, and how many samples a page too slow to keep up missed;
//   end     the run is over (or the page asked to watch for a while only); the page stays.
#pragma once

#include <string>
#include <string_view>

#include "tools/live/feed.h"

namespace live {

std::string layout_event(const Layout& layout);
std::string data_event(const Batch& batch, size_t series);
std::string end_event(std::string_view why);

}  // namespace live
