// The emulator as a debugger's target (debug_target.h): every request runs as a job on the
// stopped emulation thread, which owns the engine.
#include <algorithm>

#include "pil/debugger.h"
#include "pil/emulator.h"

namespace pil {

namespace {

constexpr uint32_t kFlashBlock = 1024;  // the TM4C123's erase block

bool Inside_Window(uint32_t address, uint32_t length, uint32_t base, uint32_t size) {
  return address >= base && address - base < size && length <= size - (address - base);
}

bool Watchable(uint32_t address, uint32_t length) {
  if (length == 0) return false;
  return Inside_Window(address, length, kFlashBase, kFlashSize) ||
         Inside_Window(address, length, kSramBase, kSramSize) ||
         Inside_Window(address, length, kPeripheralBase, kPeripheralSize) ||
         Inside_Window(address, length, kSystemControlBase, kSystemControlSize);
}

const char kMemoryMap[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
    "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
    "<memory-map>\n"
    "  <memory type=\"flash\" start=\"0x0\" length=\"0x40000\">\n"
    "    <property name=\"blocksize\">0x400</property>\n"
    "  </memory>\n"
    "  <memory type=\"ram\" start=\"0x20000000\" length=\"0x8000\"/>\n"
    "  <memory type=\"ram\" start=\"0x40000000\" length=\"0x100000\"/>\n"
    "  <memory type=\"ram\" start=\"0xe000e000\" length=\"0x1000\"/>\n"
    "</memory-map>\n";

}  // namespace

class Debugger::Port : public DebugTarget {
 public:
  explicit Port(Debugger& debugger) : d_(debugger), core_(debugger.core_) {}

  void request_halt() override { d_.gate_.request_halt(); }
  int stop_fd() const override { return d_.gate_.stop_fd(); }
  std::optional<StopCause> stopped() const override { return d_.gate_.stopped(); }
  bool ended() const override { return d_.gate_.ended(); }

  bool read_registers(std::array<uint32_t, kDebugRegisters>& out) override {
    return d_.gate_.run_stopped([&] {
      for (unsigned n = 0; n < kDebugRegisters; n++) out[n] = core_.core_register(n);
      // At a stop the next instruction is the one the stop was taken before.
      out[kDebugPc] = d_.pc_written_ ? core_.core_register(kDebugPc) & ~1u : core_.current_pc_;
    });
  }
  bool read_register(unsigned number, uint64_t& value) override {
    if (number >= kDebugAllRegisters) return false;
    return d_.gate_.run_stopped([&] {
      value = core_.debug_register(number);
      if (number == kDebugPc && !d_.pc_written_) value = core_.current_pc_;
    });
  }
  bool write_register(unsigned number, uint64_t value) override {
    if (number >= kDebugAllRegisters) return false;
    bool ok = false;
    return d_.gate_.run_stopped([&] {
      ok = core_.set_debug_register(number, value);
      if (ok && number == kDebugPc) d_.pc_written_ = true;
    }) && ok;
  }
  bool read_memory(uint32_t address, std::span<uint8_t> out) override {
    bool ok = false;
    return d_.gate_.run_stopped([&] { ok = core_.read_memory(address, out); }) && ok;
  }
  bool write_memory(uint32_t address, std::span<const uint8_t> data) override {
    bool ok = false;
    return d_.gate_.run_stopped([&] { ok = core_.write_memory(address, data); }) && ok;
  }
  bool set_breakpoint(uint32_t address) override {
    // The core fetches only from flash and SRAM: elsewhere a breakpoint could never be hit,
    // and a probe refuses it.
    if (!Inside_Window(address, 2, kFlashBase, kFlashSize) &&
        !Inside_Window(address, 2, kSramBase, kSramSize)) {
      return false;
    }
    return d_.gate_.run_stopped([&] {
      auto& list = d_.breakpoints_;
      if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
    });
  }
  bool clear_breakpoint(uint32_t address) override {
    return d_.gate_.run_stopped([&] { std::erase(d_.breakpoints_, address); });
  }
  bool set_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override {
    if (!Watchable(address, length)) return false;
    bool ok = false;
    const bool ran = d_.gate_.run_stopped([&] {
      auto& list = d_.watches_;
      const auto same = [&](const Watch& w) {
        return w.kind == kind && w.address == address && w.length == length;
      };
      if (std::find_if(list.begin(), list.end(), same) != list.end()) {
        ok = true;
        return;
      }
      if (list.size() >= kMaxWatchpoints) return;
      list.push_back({kind, address, length});
      ok = true;
    });
    return ran && ok;
  }
  bool clear_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override {
    // Removing a watchpoint that was never set is an error, as on a probe.
    size_t removed = 0;
    const bool ran = d_.gate_.run_stopped([&] {
      removed = std::erase_if(d_.watches_, [&](const Watch& w) {
        return w.kind == kind && w.address == address && w.length == length;
      });
    });
    return ran && removed > 0;
  }
  std::optional<WatchHit> watch_hit() override {
    std::optional<WatchHit> hit;
    d_.gate_.run_stopped([&] { hit = d_.watch_hit_; });
    return hit;
  }
  bool resume(ResumeMode mode) override { return d_.gate_.resume(mode); }
  bool reset(bool halt) override {
    if (!d_.gate_.run_stopped([&] { d_.reset_requested_ = halt; })) return false;
    if (!d_.gate_.resume(ResumeMode::Continue)) return false;
    // The reset is done on the emulation thread; with halt it ends stopped at the reset vector.
    return !halt || d_.gate_.wait_stopped();
  }
  std::string memory_map() const override { return kMemoryMap; }
  bool erase_flash(uint32_t address, uint32_t length) override {
    if (address % kFlashBlock != 0 || length % kFlashBlock != 0 ||
        !Inside_Window(address, length, kFlashBase, kFlashSize)) {
      return false;
    }
    return d_.gate_.run_stopped([&] {
      std::fill_n(core_.flash_.begin() + (address - kFlashBase), length, uint8_t{0xFF});
      d_.flash_changed_ = true;
    });
  }
  bool program_flash(uint32_t address, std::span<const uint8_t> data) override {
    if (data.empty()) return true;
    if (!Inside_Window(address, static_cast<uint32_t>(data.size()), kFlashBase, kFlashSize)) {
      return false;
    }
    return d_.gate_.run_stopped([&] {
      // Programming only clears bits, as on the chip: an unerased byte keeps its zeros.
      for (size_t n = 0; n < data.size(); n++) core_.flash_[address - kFlashBase + n] &= data[n];
      d_.flash_changed_ = true;
    });
  }
  bool finish_flash() override {
    return d_.gate_.run_stopped([] {});  // the engine re-reads flash when it next starts
  }
  void attach() override { d_.gate_.set_attached(true); }
  void detach() override {
    d_.gate_.set_attached(false);
    d_.gate_.request_detach();
    d_.gate_.run_stopped([&] { d_.forget_all(); });
    d_.gate_.resume(ResumeMode::Continue);
  }

 private:
  Debugger& d_;
  Emulator& core_;
};

Debugger::Debugger(Emulator& core) : core_(core) {}

Debugger::~Debugger() = default;

DebugTarget& Debugger::target() {
  if (!port_) port_ = std::make_unique<Port>(*this);
  return *port_;
}

}  // namespace pil
