/*
 * Writes a small figure to real files and judges the result from outside: the first bytes tell the
 * format, the folder listing shows stray files, and the exception type and text show how a path
 * was refused. Each test gets its own empty folder. check_figure_path is held to the same refusals
 * as write_figure, and must leave the folder as it found it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tools/plot/plot.h"

namespace plot {
namespace {

namespace fs = std::filesystem;

Figure Small_Figure() {
  Figure f;
  f.width = 400;
  f.panel_height = 120;
  Panel p;
  p.series.push_back({"v", {0, 1, 2}, {3, 1, 2}});
  f.panels.push_back(p);
  return f;
}

// Reads until end of file, so on a FIFO it blocks until a writer has opened and closed it. A file
// that cannot be opened gives an empty string.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class WriteFigure : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel out of each other's folders;
    // the removal below clears what an earlier process with the same id left.
    folder_ =
        fs::temp_directory_path() / ("plot_write_test_" + std::to_string(getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Names in the folder, so a test sees any temporary file left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(WriteFigure, ChoosesTheFormatByExtensionInAnyCase) {
  write_figure(Small_Figure(), (folder_ / "a.svg").string());
  write_figure(Small_Figure(), (folder_ / "b.PNG").string());
  write_figure(Small_Figure(), (folder_ / "c.Pdf").string());
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.svg", "b.PNG", "c.Pdf"}));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(Contents(folder_ / "a.svg").rfind("<?xml", 0), 0u);
  EXPECT_EQ(Contents(folder_ / "b.PNG").rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  EXPECT_EQ(Contents(folder_ / "c.Pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(WriteFigure, ReplacesAnExistingFileWhole) {
  fs::path target = folder_ / "plot.svg";
  // The temporary stream closes at the end of the statement, so the old content is complete before
  // the write. It is far longer than the new file, so a leftover tail would break the checks on
  // ending and size.
  std::ofstream(target) << std::string(1'000'000, 'x');
  write_figure(Small_Figure(), target.string());
  std::string written = Contents(target);
  EXPECT_EQ(written.rfind("<?xml", 0), 0u);
  EXPECT_EQ(written.substr(written.size() - 7), "</svg>\n");
  EXPECT_LT(written.size(), 100'000u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"plot.svg"});
}

TEST_F(WriteFigure, RejectsOtherExtensionsNamingPathAndChoices) {
  for (const char* name : {"plot.jpg", "plot", "plot.svg.txt"}) {
    std::string path = (folder_ / name).string();
    try {
      write_figure(Small_Figure(), path);
      ADD_FAILURE() << name << " was accepted";
    } catch (const std::invalid_argument& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(".png, .svg or .pdf"), std::string::npos) << what;
    }
    try {
      check_figure_path(path);
      ADD_FAILURE() << name << " passed the check";
    } catch (const std::invalid_argument& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(".png, .svg or .pdf"), std::string::npos) << what;
    }
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(WriteFigure, AnUnwritablePathIsAnErrorNamingItAndLeavesNothing) {
  fs::create_directory(folder_ / "taken.png");  // a folder where the file should go
  for (fs::path path : {folder_ / "missing" / "plot.png", folder_ / "taken.png"}) {
    // invalid_argument is not a runtime_error, so a path refused for its extension would escape
    // this catch and fail the test.
    try {
      write_figure(Small_Figure(), path.string());
      ADD_FAILURE() << path << " was written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    // The check before a run refuses the same paths, and leaves nothing either.
    try {
      check_figure_path(path.string());
      ADD_FAILURE() << path << " passed the check";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
  check_figure_path((folder_ / "fine.pdf").string());
  EXPECT_EQ(Listing(), std::vector<std::string>{"taken.png"});
  // Listing does not look into subfolders, so this one is checked apart.
  EXPECT_TRUE(fs::is_empty(folder_ / "taken.png"));
}

TEST_F(WriteFigure, ABadFigureLeavesTheOldFileAsItWas) {
  fs::path target = folder_ / "plot.png";
  std::ofstream(target) << "previous run";
  Figure bad = Small_Figure();
  // Four x values now face three y values while the path stays valid, so the throw has to come
  // from the figure.
  bad.panels[0].series[0].x.push_back(3);
  EXPECT_THROW(write_figure(bad, target.string()), std::invalid_argument);
  EXPECT_EQ(Contents(target), "previous run");
  EXPECT_EQ(Listing(), std::vector<std::string>{"plot.png"});
}

TEST_F(WriteFigure, AFifoIsWrittenInPlaceNotReplaced) {
  const fs::path fifo = folder_ / "plot.svg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // The reader needs its own thread: opening a FIFO for reading and opening it for writing each
  // wait for the other end.
  std::thread reader([&] { read = Contents(fifo); });
  write_figure(Small_Figure(), fifo.string());
  // After the join the string is complete and no longer shared with the thread.
  reader.join();
  // The whole document (cairo numbers its surfaces, so two renderings differ in an id).
  EXPECT_EQ(read.rfind("<?xml", 0), 0u);
  EXPECT_NE(read.find("</svg>\n"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Listing(), std::vector<std::string>{"plot.svg"});
}

}  // namespace
}  // namespace plot
