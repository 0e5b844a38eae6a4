// The core's exception registers outside SysTick: the NVIC (enable, pending, priority, software
// trigger), the SCB's system-handler priorities, fault enables and coprocessor access, and the
// identification registers a start-up may read.
//
// Priority bytes keep their upper three bits, as on this chip. Which exception is active is the
// processor's state, not a register: ExceptionArbiter below keeps it for the runner (host or
// emulator) and decides, the same way for both, which pending exception the core takes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/chip/register_write.h"

namespace sim::chip {

class ExceptionControl {
 public:
  static constexpr unsigned kLines = 139;  // interrupt lines 0..138
  static constexpr unsigned kWords = (kLines + 31) / 32;

  // Interrupt lines whose source is asserting, one bit per line.
  struct LineMask {
    uint32_t word[kWords] = {};
    bool test(unsigned line) const { return ((word[line / 32] >> (line % 32)) & 1u) != 0; }
    void set(unsigned line) { word[line / 32] |= 1u << (line % 32); }
  };

  ExceptionControl() = default;

  // `active`: the sources asserting now; they read as pending in ISPR/ICPR.
  uint32_t read(uint32_t offset, const LineMask& active) const;
  void write(uint32_t offset, RegisterWrite w);
  bool knows(uint32_t offset) const;

  bool enabled(unsigned line) const;
  bool software_pending(unsigned line) const;
  void set_pending(unsigned line);
  void clear_pending(unsigned line);
  // Exceptions 4..15 from the SCB, 16 and up from the NVIC; throws std::out_of_range otherwise.
  uint8_t priority(unsigned exception) const;
  uint32_t shcsr() const { return shcsr_; }
  uint32_t cpacr() const { return cpacr_; }

 private:
  uint32_t enable_[kWords] = {};
  uint32_t pending_[kWords] = {};
  uint8_t ipr_[kWords * 32] = {};
  uint32_t shpr_[3] = {};
  uint32_t shcsr_ = 0;
  uint32_t cpacr_ = 0;
};

// An exception the core takes or is handling, with the priority it was taken at.
struct ExceptionEntry {
  unsigned exception;  // 15 SysTick, 16 + line for interrupt lines
  unsigned priority;   // the implemented bits of its priority byte
};

// The core's side of the exceptions: which pending one is taken next (the highest priority, the
// lower exception number of equal ones; only one that pre-empts what runs now, and none while
// PRIMASK is set) and which are active, nested, innermost last. Only a strictly higher priority
// pre-empts, so the innermost handler has the highest.
//
// `Chip` reads the pending state from any chip-like source with systick_pending(),
// irq_enabled(line), irq_pending(line) and exception_priority(exception): the virtual chip, or
// the emulator's bus in front of it.
class ExceptionArbiter {
 public:
  static constexpr unsigned kSysTick = 15;
  static constexpr unsigned kFirstInterrupt = 16;     // exception number of interrupt line 0
  static constexpr unsigned kPriorityBits = 0xE0;     // the upper three bits, as on this chip
  static constexpr unsigned kThreadPriority = 0x100;  // below every configurable priority

  // `lines`: the interrupt lines the core has handlers for, besides SysTick.
  explicit ExceptionArbiter(std::vector<unsigned> lines = {}) : lines_(std::move(lines)) {}

  template <typename Chip>
  std::optional<ExceptionEntry> highest_pending(const Chip& chip) const {
    std::optional<ExceptionEntry> best;
    // In exception-number order, so that of equal priorities the lower number wins.
    auto consider = [&](unsigned exception) {
      const unsigned priority = chip.exception_priority(exception) & kPriorityBits;
      if (!best || priority < best->priority) best = ExceptionEntry{exception, priority};
    };
    if (chip.systick_pending()) consider(kSysTick);
    for (unsigned line : lines_) {
      if (chip.irq_enabled(line) && chip.irq_pending(line)) consider(kFirstInterrupt + line);
    }
    return best;
  }

  // The exception the core takes now, if any.
  template <typename Chip>
  std::optional<ExceptionEntry> to_take(const Chip& chip, bool primask) const {
    if (primask) return std::nullopt;
    const std::optional<ExceptionEntry> next = highest_pending(chip);
    if (!next || next->priority >= execution_priority()) return std::nullopt;
    return next;
  }

  unsigned execution_priority() const {
    return active_.empty() ? kThreadPriority : active_.back().priority;
  }
  const std::vector<ExceptionEntry>& active() const { return active_; }
  bool handling() const { return !active_.empty(); }
  void enter(const ExceptionEntry& entry) { active_.push_back(entry); }
  // The innermost handler returns; the caller has checked that one is active.
  ExceptionEntry leave() {
    const ExceptionEntry innermost = active_.back();
    active_.pop_back();
    return innermost;
  }
  void reset() { active_.clear(); }

 private:
  std::vector<unsigned> lines_;
  std::vector<ExceptionEntry> active_;
};

}  // namespace sim::chip
