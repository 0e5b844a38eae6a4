// The live view's page in a real browser: motorctl-telemetry --serve reads known lines from a
// pseudo-terminal, headless Chromium opens the page, and the page it drew must show what was
// sent: how many values, the last one, the gap that was made and the malformed lines. Where no
// Chromium is installed the program exits 77, which CTest reports as skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "tests/live/child_process.h"
#include "tests/live/http_client.h"
#include "tests/telemetry/pty.h"
#include "tests/telemetry/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Browser_Path() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// The text of the element with this id in a page dumped by the browser ("" if missing).
std::string Text_Of(const std::string& dom, const std::string& id) {
  const std::string open = "id=\"" + id + "\"";
  const size_t at = dom.find(open);
  if (at == std::string::npos) return "";
  const size_t start = dom.find('>', at) + 1;
  return dom.substr(start, dom.find('<', start) - start);
}

// The value ranges the page's panels drew, in order (each panel writes its own on itself).
std::vector<std::pair<double, double>> Drawn_Ranges(const std::string& dom) {
  std::vector<std::pair<double, double>> ranges;
  const std::string attribute = "data-y-range=\"";
  for (size_t at = dom.find(attribute); at != std::string::npos; at = dom.find(attribute, at + 1)) {
    char* end = nullptr;
    const double low = std::strtod(dom.c_str() + at + attribute.size(), &end);
    ranges.emplace_back(low, std::strtod(end, nullptr));
  }
  return ranges;
}

// The page as headless Chromium draws it, watching for `seconds` of the stream: the page's
// `watch` asks the server to end the stream then, so the browser finds the page at rest.
std::string Dump_Page(const std::string& url, double seconds) {
  telemetry_test::ScratchDir profile;  // a browser profile of its own, removed after
  const std::string budget = std::to_string(static_cast<int>(seconds * 1000) + 4000);
  live_test::ChildProcess browser({Browser_Path(), "--headless", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + profile.path("p"),
                                   "--virtual-time-budget=" + budget, "--dump-dom",
                                   url + "?watch=" + std::to_string(seconds)});
  EXPECT_EQ(browser.wait(), 0) << browser.err();
  return browser.out();
}

// 150 values, a pause of 300 ms (a gap: the line runs at 200 lines a second), one malformed line
// and 150 values more; then the page, opened after the lines, shows them from its history.
TEST(LivePage, ShowsTheLinesThatWereSentWithTheGapAndTheMalformedLine) {
  telemetry_test::ScratchDir work;
  const fs::path work_dir = work.path("");
  telemetry_test::Pty pty;
  live_test::ChildProcess tool({TELEMETRY_TOOL, "--serve", "0", pty.slave_path()},
                               {work_dir.string(), std::nullopt, std::nullopt});
  ASSERT_TRUE(tool.wait_for_stderr("live view on http://127.0.0.1:")) << tool.err();
  const uint16_t port = live_test::Live_View_Port(tool.err());
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  pty.write("345\r\r\n");  // the tail of a line the tool may have opened in the middle of
  pty.write(telemetry_test::Telemetry_Lines(1, 150));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pty.write("12a4\r\r\n" + telemetry_test::Telemetry_Lines(151, 300));

  // The tool has taken every line once its counters say so.
  live_test::EventStream watcher(port);
  ASSERT_TRUE(watcher.read_until([](const std::vector<live_test::Event>& events) {
    for (const auto& event : events) {
      if (event.data.find("[\"values\",\"300\"]") != std::string::npos &&
          event.data.find("[\"gaps\",\"1\"]") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << tool.err();

  const std::string dom = Dump_Page(url, 1.0);
  ASSERT_NE(dom.find("<canvas"), std::string::npos) << "the chart library drew: " << dom;
  EXPECT_EQ(Text_Of(dom, "received"), "300") << dom;
  // The curves were scaled to what was sent: both ends of the 32-bit range (values 3 and 4), and
  // the line rate from zero past the expected 200.
  const auto ranges = Drawn_Ranges(dom);
  ASSERT_EQ(ranges.size(), 2u) << dom;
  EXPECT_LE(ranges[0].first, -2147483648.0);
  EXPECT_GE(ranges[0].second, 2147483647.0);
  EXPECT_LE(ranges[1].first, 0.0);
  EXPECT_GE(ranges[1].second, 200.0);
  EXPECT_EQ(Text_Of(dom, "missed"), "0");
  EXPECT_EQ(Text_Of(dom, "last-value"), std::to_string(telemetry_test::Test_Value(300)));
  EXPECT_EQ(Text_Of(dom, "gap-count"), "1");
  EXPECT_EQ(Text_Of(dom, "malformed-count"), "2") << "the leading tail and the bad line";
  EXPECT_NE(dom.find("malformed at"), std::string::npos);
  EXPECT_NE(dom.find(": bad_byte<"), std::string::npos) << "the mark names the fault";
  EXPECT_NE(dom.find("(no data)"), std::string::npos) << "the gap is listed";
  EXPECT_EQ(Text_Of(dom, "status-values"), "300") << "the status line's counters";
  EXPECT_EQ(Text_Of(dom, "status-gaps"), "1");
  EXPECT_EQ(Text_Of(dom, "state"), "ended: this page watched for as long as it asked to")
      << "the page read its stream to the end";

  tool.signal(SIGINT);
  EXPECT_EQ(tool.wait(), 0) << tool.err();
  EXPECT_TRUE(fs::is_empty(work_dir)) << "the server writes no file";
}

}  // namespace

int main(int argc, char** argv) {
  if (Browser_Path().empty()) {
    std::puts("SKIPPED: no Chromium installed (Debian package chromium; scripts/setup.sh)");
    return 77;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
