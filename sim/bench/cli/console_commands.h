// The operator's commands on the bench console, one line each:
//
//   set NAME=VALUE   write a variable (or an element, theta[2][0]) before the next tick
//   get NAME         print its value (print and p say the same, as in gdb); an array by its
//                    plain name as the trace has it (theta: its column 0, the estimate; P whole)
//   watch NAME       print it after every tick that changed it
//   unwatch NAME     stop that
//   list             every name get and watch take (help names says the same)
//   pause, resume    hold the bench at the next tick's start, and let it go on
//   quit             end the run after the next tick (exit says the same)
//   help
//
// Command words are taken in any case. get and watch take every name the trace has: the
// firmware's variables, and what the bench reads beside them (tick, PD2, PD3, compare, line).
//
// A command is applied at the start of the next tick, through the same write as the scripted
// operator writes (so the trace shows it as it shows any write). A bad command is answered with
// one line starting "error:" and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/machine/machine.h"
#include "sim/bench/machine/variable_values.h"

namespace sim::bench {

class ConsoleCommands {
 public:
  // Runs one line before tick `tick` runs; returns the one-line reply ("" for a blank line).
  // `watcher` names who asked, so that the watch reports go back to them.
  std::string execute(Machine& machine, std::string_view line, uint64_t tick, int watcher = 0);

  struct Change {
    int watcher;
    std::string line;
  };
  // What the bench reads beside the firmware's variables, as the last tick left it.
  struct BenchReadings {
    uint64_t tick = 0;  // the last tick that ran
    bool pd2 = false, pd3 = false;
    uint32_t compare = 0;
    std::string line;  // the telemetry it sent
  };
  // The readings get and watch answer with from now on (the console takes them from the chip).
  void take_readings(BenchReadings readings) { readings_ = std::move(readings); }

  // After tick `tick`: one line per watched name whose value the tick changed.
  std::vector<Change> changes(Machine& machine, uint64_t tick);

  bool paused() const { return paused_; }
  // Who said pause (the `watcher` of that command).
  int paused_by() const { return paused_by_; }
  bool quit() const { return quit_; }
  // Lets the bench go on when nobody can say resume any more.
  void release() { paused_ = false; }
  uint64_t writes_applied() const { return writes_; }
  // Drops the watches of everyone but `watcher` (they have gone).
  void forget_all_but(int watcher);

  // Where a name's value comes from: the firmware's state, or the bench beside it.
  // kArray: a whole array by its plain name (theta, P), as the trace writes it.
  enum class Source { kVariable, kTick, kPd2, kPd3, kCompare, kLine, kArray };
  struct Reading {
    ElementRef element;  // a variable's
    Source source;
  };

 private:
  struct Watched {
    Reading reading;
    std::string name;
    std::string text;  // its value as last reported
    int watcher;
  };
  std::string text_of(Machine& machine, const Reading& reading) const;
  BenchReadings readings_;
  std::vector<Watched> watched_;
  bool paused_ = false;
  int paused_by_ = 0;
  bool quit_ = false;
  uint64_t writes_ = 0;
};

}  // namespace sim::bench
