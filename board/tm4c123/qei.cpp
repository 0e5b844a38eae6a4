// Quadrature encoder interface: set-up, position counter, latched velocity count, direction.
#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/tm4c123/registers.h"

using namespace tm4c123::qei;

// The configuration word carries SWAP, SIGMODE, CAPMODE and RESMODE in their CTL positions.
void QEIConfigure(uint32_t base, uint32_t config, uint32_t max_position) {
  hw_write_field(base + kCtl, kCtlModeBits, config);
  hw_write32(base + kMaxPos, max_position);
}

// The pre-divider code is the VELDIV field in its CTL position (0 = divide by 1, 0x40 = by 2,
// ... 0x1C0 = by 128); the period counts processor clocks.
void QEIVelocityConfigure(uint32_t base, uint32_t pre_divider, uint32_t period_clocks) {
  hw_write_field(base + kCtl, kCtlVelDivMask, pre_divider);
  hw_write32(base + kLoad, period_clocks - 1);
}

void QEIPositionSet(uint32_t base, uint32_t value) {
  hw_write32(base + kPos, value);
}

void QEIVelocityEnable(uint32_t base) {
  hw_set_bits(base + kCtl, kCtlVelEn);
}

void QEIEnable(uint32_t base) {
  hw_set_bits(base + kCtl, kCtlEnable);
}

uint32_t QEIPositionGet(uint32_t base) {
  return hw_read32(base + kPos);
}

uint32_t QEIVelocityGet(uint32_t base) {
  return hw_read32(base + kSpeed);
}

int32_t QEIDirectionGet(uint32_t base) {
  return (hw_read32(base + kStat) & kStatDirection) != 0 ? -1 : 1;
}
