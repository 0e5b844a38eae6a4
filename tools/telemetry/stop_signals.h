// SIGINT, SIGTERM and SIGHUP end a run cleanly. They are blocked except while the reader waits
// in ppoll(), so one that arrives between two waits is not missed: it ends the next wait.
#pragma once

#include <signal.h>

#include <optional>

#include "common/signals/stop_handlers.h"

namespace telemetry {

class StopSignals {
 public:
  // Installs the handlers and blocks the signals; SIGPIPE and SIGXFSZ are ignored, so a closed
  // output pipe or a file over the size limit is a write error and not a silent death.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The mask to wait with (the signals unblocked).
  const sigset_t* wait_mask() const { return &wait_mask_; }
  // The signal that asked to stop, or 0.
  int received() const;
  // Called once reading has stopped: unblocks the signals, so that a second Ctrl-C while the run
  // is finishing (a long plot) ends the program at once.
  void release();

 private:
  sigset_t wait_mask_;
  sigset_t previous_mask_;
  std::optional<signals::StopHandlers> handlers_;
};

}  // namespace telemetry
