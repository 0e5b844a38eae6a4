// The virtual UART0 on a pseudo-terminal, so a telemetry reader is tried exactly as against a
// board, paced in real time: each tick's bytes go out when its time has come on the wall clock.
// Like a real serial line it never holds up the sender: bytes nobody reads are dropped and
// counted.
#pragma once

#include <cstdint>
#include <string>

#include "sim/bench/cli/realtime_pacer.h"

namespace sim::bench {

class PtyOutput {
 public:
  // `pty`: open a pseudo-terminal (raw, no line-end translation). `realtime`: pace sends.
  PtyOutput(bool pty, bool realtime);
  ~PtyOutput();
  PtyOutput(const PtyOutput&) = delete;
  PtyOutput& operator=(const PtyOutput&) = delete;

  const std::string& path() const { return path_; }
  // Waits until `time_s` after the first send on the wall clock (when pacing, re-based after a
  // stall or a hold; `held_s` the wall seconds the bench was held on purpose so far), then
  // writes.
  void send(const std::string& bytes, double time_s, double held_s = 0.0);
  uint64_t dropped() const { return dropped_; }
  const RealtimePacer& pacer() const { return pacer_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal stays up between readers
  std::string path_;
  bool realtime_;
  RealtimePacer pacer_;
  uint64_t dropped_ = 0;
};

}  // namespace sim::bench
