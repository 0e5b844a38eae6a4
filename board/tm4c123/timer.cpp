// General-purpose timers. The timer selector (kTimerA, kTimerB, kTimerBoth) is used as a mask
// over the register bits that come in A/B pairs, and picks the A or B register where the halves
// have separate registers.
#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/tm4c123/argument_words.h"
#include "board/tm4c123/registers.h"

using namespace tm4c123::timer;

namespace {

// Writes `value` to the A and/or B register of a pair, as the selector asks.
void write_selected(uint32_t base, uint32_t timer, uint32_t a_offset, uint32_t b_offset,
                    uint32_t value) {
  if ((timer & kTimerA) != 0) {
    hw_write32(base + a_offset, value);
  }
  if ((timer & kTimerB) != 0) {
    hw_write32(base + b_offset, value);
  }
}

}  // namespace

void TimerConfigure(uint32_t base, uint32_t config) {
  // Both halves stop while their modes change.
  hw_clear_bits(base + kCtl, kCtlTaen | kCtlTben);
  hw_write32(base + kCfg, config_cfg(config));
  hw_write32(base + kTamr, config_tamr(config));
  hw_write32(base + kTbmr, config_tbmr(config));
}

void TimerControlLevel(uint32_t base, uint32_t timer, bool invert) {
  const uint32_t bits = timer & (kCtlTapwml | kCtlTbpwml);
  if (invert) {
    hw_set_bits(base + kCtl, bits);
  } else {
    hw_clear_bits(base + kCtl, bits);
  }
}

void TimerLoadSet(uint32_t base, uint32_t timer, uint32_t value) {
  write_selected(base, timer, kTailr, kTbilr, value);
}

void TimerMatchSet(uint32_t base, uint32_t timer, uint32_t value) {
  write_selected(base, timer, kTamatchr, kTbmatchr, value);
}

void TimerEnable(uint32_t base, uint32_t timer) {
  hw_set_bits(base + kCtl, timer & (kCtlTaen | kCtlTben));
}
