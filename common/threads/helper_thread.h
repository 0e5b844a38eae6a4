// A thread the bench starts to help it (formatting the trace, writing a file).
//
// It starts with every signal blocked: a stop signal then always reaches the bench's own thread,
// which ends the run at a tick boundary, and a write past the file size limit fails with EFBIG
// in the helper as anywhere. The mask is set before the thread exists, so no signal slips in
// between. The name is what top -H and perf show.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace sim::bench {

template <typename Body>
std::thread Start_Helper_Thread(const char* name, Body body) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    std::thread thread([name, body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), name);
      body();
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
}

}  // namespace sim::bench
