#include "tools/telemetry/stop_signals.h"

#include <csignal>

namespace telemetry {

namespace {

volatile sig_atomic_t g_received = 0;

void on_stop(int signal) {
  g_received = signal;
  // A second one ends the program at once (see release()); the CSV and raw files are complete
  // up to their last flush and the plot is written to a temporary file first.
  std::signal(signal, SIG_DFL);
}

}  // namespace

StopSignals::StopSignals() {
  g_received = 0;
  sigset_t block;
  sigemptyset(&block);
  signals::Add_Stop_Signals(block);
  sigprocmask(SIG_BLOCK, &block, &previous_mask_);
  wait_mask_ = previous_mask_;
  for (const int signal : signals::kStopSignals) sigdelset(&wait_mask_, signal);

  handlers_.emplace(on_stop, 0, false);
}

StopSignals::~StopSignals() {
  handlers_.reset();  // before the signals are unblocked: a pending one meets the old handler
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

int StopSignals::received() const {
  return g_received;
}

void StopSignals::release() {
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace telemetry
