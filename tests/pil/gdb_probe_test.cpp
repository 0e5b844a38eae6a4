// gdb-multiarch against the stub on the real image while the bench session runs, with what a
// probe gives on the board: watchpoints, system and FPU registers, monitor reset halt, the memory
// map and `load`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "gdb_batch.h"
#include "pil/emulated_machine.h"
#include "pil/gdb_stub.h"
#include "pil_test_support.h"
#include "sim/bench/machine/motorctl_variables.h"
#include "sim/bench/runner/session.h"

namespace {

// Runs gdb in batch mode on `image` with `script` after `target remote`; returns its output and
// exit status, or fails after two minutes.
struct GdbRun {
  std::string output;
  int status = -1;
};

GdbRun Run_Gdb(const std::string& image, const std::string& script, uint16_t port) {
  const std::string log =
      testing::TempDir() + "gdb_probe_test_" + std::to_string(getpid()) + ".log";
  GdbRun run;
  const pid_t pid = pil_test::Spawn_Gdb_Batch(PIL_GDB, image, script, port, log);
  if (pid < 0) return run;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  std::stringstream content;
  content << in.rdbuf();
  run.output = content.str();
  std::remove(log.c_str());
  return run;
}

TEST(GdbProbe, WatchRegistersResetAndLoadOnTheRealImage) {
  const std::string image = pil_test::Target_Image("motorctl.elf");
  PIL_REQUIRE_TARGET_IMAGE(image);
  if (std::string(PIL_GDB).empty()) GTEST_SKIP() << "gdb-multiarch not found at configure time";

  pil::EmulatedMachine machine(image, sim::bench::Motorctl_Variables());
  pil::GdbStub stub(machine.emulator().debug_target(), pil::GdbEndpoint{"127.0.0.1", 0});

  // The bench session, with the motor plant, until gdb has finished.
  std::atomic<bool> gdb_done{false};
  std::exception_ptr bench_error;
  sim::bench::SessionResult result;
  std::thread bench([&] {
    try {
      sim::bench::SessionConfig config;
      config.seconds = 3600;
      config.stop_requested = [&] { return gdb_done.load(); };
      result = sim::bench::Run_Session(machine, config);
    } catch (...) {
      bench_error = std::current_exception();
    }
  });
  const GdbRun gdb = Run_Gdb(image, PIL_GDB_PROBE_SCRIPT, stub.port());
  gdb_done = true;
  bench.join();
  const std::string& out = gdb.output;
  if (bench_error) {
    try {
      std::rethrow_exception(bench_error);
    } catch (const std::exception& e) {
      FAIL() << "the bench stopped: " << e.what() << "\n" << out;
    }
  }
  ASSERT_EQ(gdb.status, 0) << out;

  // The memory map: flash, SRAM and the two peripheral windows.
  EXPECT_NE(out.find("0x00000000 0x00040000 flash blocksize 0x400"), std::string::npos) << out;
  EXPECT_NE(out.find("0x20000000 0x20008000 rw"), std::string::npos) << out;
  EXPECT_NE(out.find("0x40000000 0x40100000 rw"), std::string::npos) << out;
  EXPECT_NE(out.find("0xe000e000 0xe000f000 rw"), std::string::npos) << out;

  // The first velocity period ends after one second: the tick that stores the new Frequency
  // stops in PID_Velocity, where the store is.
  const std::regex watched(
      "Hardware watchpoint 1: Frequency\\s+Old value = 0\\s+New value = (\\d+)\\s+\\S+ in "
      "PID_Velocity \\(\\)");
  std::smatch hit;
  ASSERT_TRUE(std::regex_search(out, hit, watched)) << out;
  EXPECT_NE(out.find("$1 = " + hit[1].str() + "\n"), std::string::npos) << out;
  // The read of QEI1's speed register stops in the encoder input, which reads it.
  EXPECT_TRUE(std::regex_search(
      out, std::regex("Hardware read watchpoint 2: \\*\\(unsigned \\*\\)0x4002D01C\\s+"
                      "Value = \\d+\\s+[^\\n]*Encoder_Velocity")))
      << out;

  // At the handler's first instruction the stack pointer is the main one and points at the
  // frame the exception entry pushed: its xPSR word has the Thumb bit, LR is EXC_RETURN.
  EXPECT_NE(out.find("$2 = true"), std::string::npos) << out;
  EXPECT_TRUE(out.find("$3 = 0xfffffff9") != std::string::npos ||
              out.find("$3 = 0xffffffe9") != std::string::npos)
      << out;
  EXPECT_NE(out.find("$4 = 0x1\n"), std::string::npos) << out;
  // The interrupted code, whose return address the frame holds, is main's idle loop.
  std::smatch stacked;
  ASSERT_TRUE(std::regex_search(out, stacked, std::regex("stacked return address 0x([0-9a-f]+)")))
      << out;
  const pil::ElfSymbol* interrupted = machine.image().function_containing(
      static_cast<uint32_t>(std::stoul(stacked[1], nullptr, 16)));
  ASSERT_NE(interrupted, nullptr) << out;
  EXPECT_EQ(interrupted->name, "main") << out;
  EXPECT_NE(out.find("$5 = (void *) 0x0"), std::string::npos) << "psp: thread mode uses msp\n"
                                                              << out;
  EXPECT_NE(out.find("$6 = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("$8 = 1.25\n"), std::string::npos) << "an FPU register written and read\n"
                                                        << out;

  // monitor reset halt: the core at the reset vector; the start-up runs again, the start value
  // of Set_Frequency replaces the 2000 written above by the first tick, and the stack pointer
  // at that tick is where a fresh run has it.
  EXPECT_NE(out.find("chip and core reset; halted at the reset vector"), std::string::npos) << out;
  const pil::ElfSymbol* reset_isr = machine.image().symbol("ResetISR");
  ASSERT_NE(reset_isr, nullptr);
  char pc_line[64];
  std::snprintf(pc_line, sizeof pc_line, "$10 = 0x%x\n", reset_isr->address());
  EXPECT_NE(out.find(pc_line), std::string::npos) << out;
  EXPECT_NE(out.find("$11 = 0\n"), std::string::npos) << out;
  std::smatch msp;
  ASSERT_TRUE(std::regex_search(out, msp, std::regex("\\$12 = (0x[0-9a-f]+)"))) << out;

  EXPECT_NE(out.find("unknown monitor command 'bogus'"), std::string::npos) << out;
  // load writes the image into flash over the stub; reset starts it.
  EXPECT_NE(out.find("Loading section .text"), std::string::npos) << out;
  EXPECT_NE(out.find("Start address"), std::string::npos) << out;
  EXPECT_EQ(out.find("Load failed"), std::string::npos) << out;
  EXPECT_NE(out.find("Breakpoint 5, SysTickIntHandler"), std::string::npos) << out;
  EXPECT_NE(out.find("$13 = 0\n"), std::string::npos) << out;
  EXPECT_EQ(machine.emulator().debugger_resets(), 2u);

  // A fresh run's first tick enters the handler with the same stack pointer.
  pil::EmulatedMachine fresh(image, sim::bench::Motorctl_Variables());
  uint32_t fresh_msp = 0;
  fresh.before_tick = [&](uint64_t) { fresh_msp = fresh.emulator().core_register(13); };
  fresh.boot();
  while (fresh.ticks() == 0) fresh.run(1000);
  char msp_text[16];
  std::snprintf(msp_text, sizeof msp_text, "0x%x", fresh_msp);
  EXPECT_EQ(msp[1].str(), msp_text);
}

}  // namespace
