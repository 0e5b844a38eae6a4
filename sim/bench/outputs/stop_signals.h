// SIGINT, SIGTERM and SIGHUP end a bench run at the next tick boundary: the handler only notes
// the signal, the session loop sees it between ticks and finishes every output up to that tick.
// A second one (or one that comes once the run is over and its outputs are being finished) ends
// the program at once: the temporary files of the outputs are removed first, so nothing is left
// under a final name that is not complete. SIGPIPE and SIGXFSZ are ignored while installed, so a
// closed pipe or a file over the size limit is a write error with a message, not a silent death.
#pragma once

#include <optional>

#include "common/signals/stop_handlers.h"

namespace sim::bench {

class StopSignals {
 public:
  // `program` prefixes the note printed when the first signal comes.
  explicit StopSignals(const char* program);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal received, or 0.
  static int received();
  // The run is over: from now on any stop signal ends the program at once.
  static void finishing();

 private:
  std::optional<signals::StopHandlers> handlers_;
};

// The files a signal that ends the program at once removes: the outputs' temporary files, the
// console's socket. The path must stay valid
// (and unchanged) until it is forgotten. Slots are few; past them a file is simply not removed.
void Register_Temporary(const char* path);
void Forget_Temporary(const char* path);

}  // namespace sim::bench
