// A debug target in plain memory for the protocol tests: 17 registers, 256 bytes of memory at
// 0x1000, breakpoints in a set, and a run state the test drives.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "pil/debug_target.h"

namespace pil_test {

class FakeTarget : public pil::DebugTarget {
 public:
  static constexpr uint32_t kBase = 0x1000;

  FakeTarget() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    for (unsigned n = 0; n < pil::kDebugRegisters; n++) registers[n] = 0x01010101u * n;
    for (unsigned n = 0; n < sizeof memory; n++) memory[n] = static_cast<uint8_t>(n);
  }
  ~FakeTarget() override { close(fd_); }

  void request_halt() override {
    std::lock_guard lock(mutex_);
    halt_requests++;
    if (!stopped_) stop(pil::StopCause::Interrupted);
  }
  int stop_fd() const override { return fd_; }
  std::optional<pil::StopCause> stopped() const override {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  bool read_registers(std::array<uint32_t, pil::kDebugRegisters>& out) override {
    if (!stopped()) return false;
    out = registers;
    return true;
  }
  bool write_register(unsigned number, uint32_t value) override {
    if (!stopped() || number >= pil::kDebugRegisters) return false;
    registers[number] = value;
    return true;
  }
  bool read_memory(uint32_t address, std::span<uint8_t> out) override {
    if (!stopped() || address < kBase || address - kBase + out.size() > sizeof memory) return false;
    std::memcpy(out.data(), memory + (address - kBase), out.size());
    return true;
  }
  bool write_memory(uint32_t address, std::span<const uint8_t> data) override {
    if (!stopped() || address < kBase || address - kBase + data.size() > sizeof memory) {
      return false;
    }
    std::memcpy(memory + (address - kBase), data.data(), data.size());
    return true;
  }
  bool set_breakpoint(uint32_t address) override {
    if (!stopped()) return false;
    breakpoints.insert(address);
    return true;
  }
  bool clear_breakpoint(uint32_t address) override {
    if (!stopped()) return false;
    breakpoints.erase(address);
    return true;
  }
  bool resume(pil::ResumeMode mode) override {
    std::lock_guard lock(mutex_);
    if (!stopped_) return false;
    stopped_.reset();
    resumes++;
    // A step ends at once, as a step of the core would.
    if (mode == pil::ResumeMode::Step) stop(pil::StopCause::Step);
    return true;
  }
  void detach() override {
    std::lock_guard lock(mutex_);
    detaches++;
    breakpoints.clear();
    stopped_.reset();
  }

  // The test plays the core reaching a breakpoint.
  void hit_breakpoint() {
    std::lock_guard lock(mutex_);
    stop(pil::StopCause::Breakpoint);
  }

  std::array<uint32_t, pil::kDebugRegisters> registers{};
  uint8_t memory[256];
  std::set<uint32_t> breakpoints;
  std::atomic<unsigned> halt_requests{0}, resumes{0}, detaches{0};

 private:
  void stop(pil::StopCause cause) {
    stopped_ = cause;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
  }
  mutable std::mutex mutex_;
  std::optional<pil::StopCause> stopped_ = pil::StopCause::Interrupted;
  int fd_;
};

}  // namespace pil_test
