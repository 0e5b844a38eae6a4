#include "common/signals/stop_handlers.h"

namespace signals {
namespace {

// The three that stop the run, then the two ignored.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int kStopCount = 3;
constexpr int kAllCount = 5;
static_assert(sizeof kStopSignals / sizeof kStopSignals[0] == kStopCount);

}  // namespace

void Add_Stop_Signals(sigset_t& set) {
  for (const int signal : kStopSignals) sigaddset(&set, signal);
}

StopHandlers::StopHandlers(void (*on_stop)(int), int flags, bool mask_stop_signals) {
  for (int n = 0; n < kAllCount; n++) {
    struct sigaction action {};
    action.sa_handler = n < kStopCount ? on_stop : SIG_IGN;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    if (mask_stop_signals) Add_Stop_Signals(action.sa_mask);
    sigaction(kSignals[n], &action, &previous_[n]);
  }
}

StopHandlers::~StopHandlers() {
  for (int n = 0; n < kAllCount; n++) sigaction(kSignals[n], &previous_[n], nullptr);
}

}  // namespace signals
