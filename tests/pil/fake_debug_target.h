// A debug target in plain memory for the protocol tests: 17 core registers and the system and
// FPU ones, 256 bytes of memory at 0x1000 (which is also its flash), breakpoints and
// watchpoints in sets, and a run state the test drives.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "pil/debug_target.h"

namespace pil_test {

class FakeTarget : public pil::DebugTarget {
 public:
  static constexpr uint32_t kBase = 0x1000;

  FakeTarget() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    for (unsigned n = 0; n < pil::kDebugRegisters; n++) registers[n] = 0x01010101u * n;
    for (unsigned n = 0; n < sizeof memory; n++) memory[n] = static_cast<uint8_t>(n);
    for (unsigned n = 0; n < pil::kDebugAllRegisters; n++) {
      wide[n] = 0x0101010101010101ull * n;
    }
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
  bool read_register(unsigned number, uint64_t& value) override {
    if (!stopped() || number >= pil::kDebugAllRegisters) return false;
    value = number < pil::kDebugRegisters ? registers[number] : wide[number];
    return true;
  }
  bool write_register(unsigned number, uint64_t value) override {
    if (!stopped() || number >= pil::kDebugAllRegisters) return false;
    if (number == pil::kDebugBasepri && value != 0) return false;  // as the harness refuses
    if (number < pil::kDebugRegisters) {
      registers[number] = static_cast<uint32_t>(value);
    } else {
      wide[number] = value;
    }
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
  bool set_watchpoint(pil::WatchKind kind, uint32_t address, uint32_t length) override {
    if (!stopped() || watchpoints.size() >= pil::kMaxWatchpoints) return false;
    watchpoints.insert({kind, address, length});
    return true;
  }
  bool clear_watchpoint(pil::WatchKind kind, uint32_t address, uint32_t length) override {
    if (!stopped()) return false;
    watchpoints.erase({kind, address, length});
    return true;
  }
  std::optional<pil::WatchHit> watch_hit() override { return hit; }
  bool reset(bool halt) override {
    std::lock_guard lock(mutex_);
    if (!stopped_) return false;
    resets++;
    stopped_.reset();
    if (halt) stop(pil::StopCause::Interrupted);
    return true;
  }
  std::string memory_map() const override {
    return "<memory-map><memory type=\"flash\" start=\"0x1000\" length=\"0x100\">"
           "<property name=\"blocksize\">0x10</property></memory></memory-map>";
  }
  bool erase_flash(uint32_t address, uint32_t length) override {
    if (!stopped() || address < kBase || address - kBase + length > sizeof memory) return false;
    std::memset(memory + (address - kBase), 0xFF, length);
    return true;
  }
  bool program_flash(uint32_t address, std::span<const uint8_t> data) override {
    if (!stopped() || address < kBase || address - kBase + data.size() > sizeof memory) {
      return false;
    }
    for (size_t n = 0; n < data.size(); n++) memory[address - kBase + n] &= data[n];
    return true;
  }
  bool finish_flash() override {
    flashes_done++;
    return stopped().has_value();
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

  // The test plays the core reaching a breakpoint, or a watched access.
  void hit_breakpoint() {
    std::lock_guard lock(mutex_);
    stop(pil::StopCause::Breakpoint);
  }
  void hit_watchpoint(pil::WatchHit access) {
    std::lock_guard lock(mutex_);
    hit = access;
    stop(pil::StopCause::Watchpoint);
  }

  std::array<uint32_t, pil::kDebugRegisters> registers{};
  uint8_t memory[256];
  std::array<uint64_t, pil::kDebugAllRegisters> wide{};  // what registers 17 and up read
  std::set<uint32_t> breakpoints;
  std::set<std::tuple<pil::WatchKind, uint32_t, uint32_t>> watchpoints;
  std::optional<pil::WatchHit> hit;
  std::atomic<unsigned> halt_requests{0}, resumes{0}, detaches{0}, resets{0}, flashes_done{0};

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
