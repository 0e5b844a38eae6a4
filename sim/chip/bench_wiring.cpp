#include "sim/chip/bench_wiring.h"

namespace sim::chip {

bool BenchWiring::drive_running() const {
  const GeneralTimer& timer = chip_.timer0();
  return chip_.clocked(Gate::kTimer0) && timer.enabled(GeneralTimer::kB) &&
         timer.pwm_mode(GeneralTimer::kB);
}

double BenchWiring::drive_duty() const {
  if (!chip_.routed_to_peripheral(kDrivePort, kDrivePin) || !drive_running()) return 0.0;
  return chip_.timer0().pwm_duty(GeneralTimer::kB);
}

}  // namespace sim::chip
