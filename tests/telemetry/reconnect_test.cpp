// --reconnect on a pseudo-terminal behind a stable link, as a USB serial port comes and goes:
// the link is removed and the terminal closed, then a new terminal appears behind the same link.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "tests/telemetry/pty.h"
#include "tests/telemetry/tool_process.h"
#include "tests/telemetry/tool_test_support.h"

namespace telemetry_test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// The tool logs one gap, never opens anything but the link's target, drops the line the loss
// cut and the first line after the return, and keeps every other value in order.
TEST(Reconnect, SamePathComesBackWithOneGap) {
  struct Case {
    std::string name;
    bool unlink_first;  // the path disappears while the terminal is still open
    std::string reason;
  };
  const Case cases[] = {
      {"link removed first", true, "is gone"},
      {"terminal closed first", false, "lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string link = dir.path("ttyBENCH");
    auto first = std::make_unique<Pty>();
    ASSERT_EQ(symlink(first->slave_path().c_str(), link.c_str()), 0);
    ToolProcess tool({"--reconnect", "--csv", dir.path("run.csv"), link});
    ASSERT_TRUE(tool.wait_for_stderr("reading " + link)) << tool.err();

    first->write("5\r\r\n" + Telemetry_Lines(1, 50) + "12");  // the last line is cut
    ASSERT_TRUE(Wait_For_Rows(dir.path("run.csv"), 50)) << tool.err();
    if (c.unlink_first) {
      ASSERT_EQ(unlink(link.c_str()), 0);
      ASSERT_TRUE(tool.wait_for_stderr("lost " + link)) << tool.err();
      first.reset();
    } else {
      first.reset();
      ASSERT_TRUE(tool.wait_for_stderr("lost " + link)) << tool.err();
      ASSERT_EQ(unlink(link.c_str()), 0);
    }
    EXPECT_NE(tool.err().find(c.reason), std::string::npos) << tool.err();
    EXPECT_EQ(Open_Terminals(tool.pid()), std::vector<std::string>{}) << "waits with nothing open";

    Pty second;
    ASSERT_EQ(symlink(second.slave_path().c_str(), link.c_str()), 0);
    ASSERT_TRUE(tool.wait_for_stderr("is back after")) << tool.err();
    EXPECT_EQ(Open_Terminals(tool.pid()), std::vector<std::string>{second.slave_path()});
    second.write("0\r\r\n" + Telemetry_Lines(51, 100));
    ASSERT_TRUE(Wait_For_Rows(dir.path("run.csv"), 100)) << tool.err();
    tool.signal(SIGINT);
    EXPECT_EQ(tool.wait(), 0) << tool.err();

    EXPECT_EQ(Csv_Values(Read_Csv(dir.path("run.csv"))), Values(1, 100));
    EXPECT_EQ(Occurrences(tool.err(), "lost " + link), 1u) << tool.err();
    EXPECT_NE(tool.err().find("reconnects   1"), std::string::npos) << tool.err();
    EXPECT_NE(tool.err().find("(1 device lost,"), std::string::npos) << tool.err();
    EXPECT_NE(tool.err().find("leading 2"), std::string::npos) << tool.err();
    EXPECT_NE(tool.err().find("cut 1, first at byte "), std::string::npos) << tool.err();
  }
}

// Without --reconnect a lost device ends the run: exit 1, a clear message, the summary, and a
// complete CSV.
TEST(Reconnect, WithoutItALostDeviceEndsTheRun) {
  ScratchDir dir;
  Pty pty;
  ToolProcess tool({"--csv", dir.path("run.csv"), pty.slave_path()});
  ASSERT_TRUE(tool.wait_for_stderr("reading ")) << tool.err();
  pty.write("5\r\r\n" + Telemetry_Lines(1, 20));
  ASSERT_TRUE(Wait_For_Rows(dir.path("run.csv"), 20)) << tool.err();
  pty.close();
  EXPECT_EQ(tool.wait(), 1) << tool.err();
  EXPECT_NE(tool.err().find("lost " + pty.slave_path()), std::string::npos) << tool.err();
  EXPECT_NE(tool.err().find("stopping (--reconnect waits for it to come back)"), std::string::npos);
  EXPECT_NE(tool.err().find("ended by device lost"), std::string::npos) << tool.err();
  EXPECT_EQ(Csv_Values(Read_Csv(dir.path("run.csv"))), Values(1, 20));
}

}  // namespace
}  // namespace telemetry_test
