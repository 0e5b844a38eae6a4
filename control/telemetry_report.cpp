#include "control/telemetry_report.h"

#include "board/telemetry.h"
#include "core/Systick.h"

void Send2PC() {
  Telemetry_Line(Frequency);
}
