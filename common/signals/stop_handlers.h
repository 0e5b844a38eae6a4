// The signal dispositions of a run, the same for the bench and the telemetry tool: SIGINT,
// SIGTERM and SIGHUP ask it to stop, and SIGPIPE and SIGXFSZ are ignored, so a closed pipe or a
// file over the size limit is a write error with a message, not a silent death. What a stop
// signal then does is each program's own (the bench stops at the next tick boundary, the
// telemetry reader at its next wait).
#pragma once

#include <signal.h>

namespace signals {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Adds the three stop signals to `set`.
void Add_Stop_Signals(sigset_t& set);

class StopHandlers {
 public:
  // Installs `on_stop` for the stop signals and ignores SIGPIPE and SIGXFSZ. `flags` are the
  // actions' sa_flags (SA_RESTART, say); with `mask_stop_signals` the three are blocked while a
  // handler runs.
  StopHandlers(void (*on_stop)(int), int flags, bool mask_stop_signals);
  // Puts back every disposition there was before.
  ~StopHandlers();
  StopHandlers(const StopHandlers&) = delete;
  StopHandlers& operator=(const StopHandlers&) = delete;

 private:
  struct sigaction previous_[5];
};

}  // namespace signals
