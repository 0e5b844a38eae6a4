#include "tools/telemetry/stop_signals.h"

#include <csignal>

namespace telemetry {

namespace {

volatile sig_atomic_t g_received = 0;
// The three that stop the run, then those ignored: a closed output pipe (SIGPIPE) or a file
// over the size limit (SIGXFSZ) is a write error that ends the run cleanly, not a silent death.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int kStopSignals = 3;
constexpr int kAllSignals = 5;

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
  for (int n = 0; n < kStopSignals; n++) sigaddset(&block, kSignals[n]);
  sigprocmask(SIG_BLOCK, &block, &previous_mask_);
  wait_mask_ = previous_mask_;
  for (int n = 0; n < kStopSignals; n++) sigdelset(&wait_mask_, kSignals[n]);

  for (int n = 0; n < kAllSignals; n++) {
    struct sigaction action {};
    action.sa_handler = n < kStopSignals ? on_stop : SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[n], &action, &previous_[n]);
  }
}

StopSignals::~StopSignals() {
  for (int n = 0; n < kAllSignals; n++) sigaction(kSignals[n], &previous_[n], nullptr);
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

int StopSignals::received() const {
  return g_received;
}

void StopSignals::release() {
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace telemetry
