// The line each tick sends to the PC.
#pragma once

// One telemetry line of the measured velocity `Frequency`, read once.
void Send2PC();
