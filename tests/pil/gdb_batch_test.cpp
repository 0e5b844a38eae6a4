// gdb-multiarch itself against the stub, while the bench thread keeps the emulated core running.
#include "gdb_batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pil/gdb_stub.h"
#include "pil_test_support.h"

namespace {

bool Eventually(const std::function<bool()>& condition, int limit_ms = 60000) {
  for (int n = 0; n < limit_ms; n++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

TEST(GdbMultiarch, ReadsWritesBreaksContinuesInterruptsAndDetaches) {
  const std::string image = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(image);
  const std::string gdb = PIL_GDB;
  if (gdb.empty()) GTEST_SKIP() << "gdb-multiarch not found at configure time";

  pil_test::Core core(image, {});
  pil::GdbStub stub(core.emulator->debug_target(), pil::GdbEndpoint{"127.0.0.1", 0});

  // The bench: the core runs tick after tick until the debugger has gone.
  std::atomic<bool> done{false};
  std::exception_ptr bench_error;
  std::thread bench([&] {
    try {
      while (!done) core.run_for(100000);
    } catch (...) {
      bench_error = std::current_exception();
    }
  });

  const std::string log =
      testing::TempDir() + "gdb_batch_test_" + std::to_string(getpid()) + ".log";
  const pid_t pid = pil_test::Spawn_Gdb_Batch(gdb, image, PIL_GDB_SCRIPT, stub.port(), log);
  ASSERT_GT(pid, 0);

  // Ctrl-C belongs to the script's last continue, the one after the stepi has printed $6. Every
  // resume so far was answered by a stop, so the core runs on that continue once the stub has
  // seen one resume more than it reported stops. (Counting resumes alone is not enough: gdb
  // steps off the breakpoint first when the attach happened to stop the core on it.)
  auto read_log = [&] {
    std::ifstream in(log);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  };
  const bool second_continue = Eventually([&] {
    return read_log().find("$6 = ") != std::string::npos &&
           stub.resumes() == stub.stops_reported() + 1 && !core.emulator->debug_target().stopped();
  });
  if (second_continue) kill(pid, SIGINT);
  int status = 0;
  const bool exited = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  done = true;
  bench.join();
  if (bench_error) std::rethrow_exception(bench_error);

  const std::string out = read_log();
  ASSERT_TRUE(second_continue) << out;
  ASSERT_TRUE(exited) << "gdb did not finish: resumes " << stub.resumes() << " stops "
                      << stub.stops_reported() << " stopped "
                      << core.emulator->debug_target().stopped().has_value() << "\n"
                      << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // theta as the ticks so far left it: 1.5 halved and moved towards 2 x Set_Position each tick.
  EXPECT_NE(out.find("$1 = "), std::string::npos) << out;
  EXPECT_NE(out.find("$2 = 2000"), std::string::npos) << out;
  EXPECT_NE(out.find("$3 = 6 '\\006'"), std::string::npos) << out;
  EXPECT_NE(out.find("Breakpoint 1, systick_handler"), std::string::npos) << out;
  EXPECT_NE(out.find("$5 = 0x40"), std::string::npos) << "stopped at the breakpoint\n" << out;
  EXPECT_NE(out.find("$6 = 0x4"), std::string::npos) << out;
  EXPECT_EQ(out.find("$6 = 0x40\n"), std::string::npos) << "stepi moved on\n" << out;
  EXPECT_NE(out.find("received signal SIGINT"), std::string::npos) << out;
  EXPECT_NE(out.find("$7 = 1"), std::string::npos) << out;
  EXPECT_NE(out.find("[Inferior 1 (Remote target) detached]"), std::string::npos) << out;

  // The write reached the firmware, which kept running after the debugger left.
  EXPECT_EQ(core.word("Set_Position"), 2000u);
  EXPECT_GE(core.word("tick_count"), 2u);
  EXPECT_EQ(stub.sessions_finished(), 1u);
}

}  // namespace
