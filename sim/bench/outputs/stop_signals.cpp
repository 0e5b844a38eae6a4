/*
 * Turns the first stop signal into a flag that the run polls through received(), and a second one,
 * or one after finishing(), into immediate death by that signal. The handler shares file-level
 * state with normal code, so it keeps to flags, atomic slots and a note prepared beforehand.
 */
#include "sim/bench/outputs/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sim::bench {
namespace {

volatile sig_atomic_t g_received = 0;
volatile sig_atomic_t g_finishing = 0;
char g_note[160];
size_t g_note_size = 0;

constexpr int kTemporarySlots = 16;
std::atomic<const char*> g_temporaries[kTemporarySlots];

void End_At_Once(int signal) {
  for (std::atomic<const char*>& slot : g_temporaries) {
    if (const char* path = slot.load()) unlink(path);
  }
  struct sigaction fallback {};
  // With the default action restored, the raised signal kills the process, and its parent sees
  // which signal ended it.
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void On_Stop(int signal) {
  if (g_received || g_finishing) {
    End_At_Once(signal);
    return;
  }
  g_received = signal;
  if (g_note_size) {
    const ssize_t ignored = write(STDERR_FILENO, g_note, g_note_size);
    (void)ignored;
  }
}

}  // namespace

StopSignals::StopSignals(const char* program) {
  g_received = 0;
  g_finishing = 0;
  // The text is built before the handlers go in, because a signal handler must not allocate.
  std::string note =
      std::string(program) + ": stopping after the current tick (a second signal ends at once)\n";
  g_note_size = std::min(note.size(), sizeof g_note);
  std::memcpy(g_note, note.data(), g_note_size);
  // Restarted calls: a signal only sets the flag, it never makes a read or write fail.
  handlers_.emplace(On_Stop, SA_RESTART, true);
}

StopSignals::~StopSignals() {
  handlers_.reset();
  g_note_size = 0;
}

int StopSignals::received() {
  return g_received;
}

void StopSignals::finishing() {
  g_finishing = 1;
}

void Register_Temporary(const char* path) {
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* empty = nullptr;
    // Claiming a slot atomically keeps two threads from taking the same one.
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

void Forget_Temporary(const char* path) {
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* expected = path;
    // The pointer is compared, not the text, so pass the one that was registered.
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

}  // namespace sim::bench
