#include "tools/telemetry/stop_signals.h"

#include <csignal>

namespace telemetry {

namespace {

volatile sig_atomic_t g_received = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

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
  for (int n = 0; n < 3; n++) sigaddset(&block, kSignals[n]);
  sigprocmask(SIG_BLOCK, &block, &previous_mask_);
  wait_mask_ = previous_mask_;
  for (int n = 0; n < 3; n++) sigdelset(&wait_mask_, kSignals[n]);

  for (int n = 0; n < 4; n++) {
    struct sigaction action {};
    action.sa_handler = kSignals[n] == SIGPIPE ? SIG_IGN : on_stop;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[n], &action, &previous_[n]);
  }
}

StopSignals::~StopSignals() {
  for (int n = 0; n < 4; n++) sigaction(kSignals[n], &previous_[n], nullptr);
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

int StopSignals::received() const {
  return g_received;
}

void StopSignals::release() {
  sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace telemetry
