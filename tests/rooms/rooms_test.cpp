// Each folder keeps to its room: it includes only the layers below it. The board layer offers
// lines, compare values and the variable-table type and reads no control state; tickblink is
// built on the board layer alone; no firmware folder reaches into the simulator, and the
// simulator, the emulator and the PC tools reach no control code (the emulator runs the image;
// the simulator reads motorctl's variable list, names without code);
// the sweep picture draws with the plotting library and the name helpers alone. The small
// libraries the bench, the emulator and the PC tools share (common/) use nothing of theirs,
// and the emulator uses no PC tool. The bench's rooms are layered: its machine needs no
// outputs, its outputs no session, and of them only the live room reaches the live view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;
  int line;
  std::string header;
};

// Every quoted #include of the C++ and assembly sources in `folder` (and below it when
// `recursive`), as written.
std::vector<Include> Includes_In(const std::string& folder, bool recursive) {
  std::vector<Include> found;
  const fs::path root = fs::path(SOURCE_DIR) / folder;
  auto scan = [&](const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".S") return;
    std::ifstream in(file);
    std::string text;
    for (int n = 1; std::getline(in, text); n++) {
      const size_t hash = text.find_first_not_of(" \t");
      if (hash == std::string::npos || text.compare(hash, 8, "#include") != 0) continue;
      const size_t open = text.find('"');
      const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
      if (close == std::string::npos) continue;  // a system header
      found.push_back(
          {fs::relative(file, SOURCE_DIR).string(), n, text.substr(open + 1, close - open - 1)});
    }
  };
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) scan(entry.path());
  } else {
    for (const auto& entry : fs::directory_iterator(root)) scan(entry.path());
  }
  return found;
}

bool Allowed(const std::string& header, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    if (header.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(Rooms, EachFolderIncludesOnlyTheLayersBelowIt) {
  struct Case {
    const char* folder;
    bool recursive;
    std::vector<std::string> may_include;
  };
  const Case cases[] = {
      {"board", false, {"board/"}},
      {"board/tm4c123", true, {"board/"}},
      // The double routines are the ARM run-time ABI's, not a chip driver: they stand alone.
      {"board/soft_double", true, {"board/soft_double/"}},
      {"demo", true, {"board/", "demo/"}},
      {"matrix", true, {"matrix/"}},
      {"estimation", true, {"estimation/", "matrix/", "core/Systick.h"}},
      {"control", true, {"control/", "board/", "estimation/", "matrix/", "core/Systick.h"}},
      {"core", true, {"core/", "board/", "control/", "estimation/", "matrix/"}},
      {"common", true, {"common/"}},
      // motorctl's variable list holds names only, no control code: the bench's trace and
      // recorder are made from it.
      {"sim", true, {"sim/", "board/", "tools/", "common/", "core/motorctl_variable_list.h"}},
      {"sim/plant", true, {"sim/plant/", "sim/input/", "common/names/"}},
      // The bench's rooms, each over the ones before it: the machine, what a run writes, the
      // session, the live view of it, the console and command line.
      {"sim/bench/machine",
       true,
       {"sim/bench/machine/", "sim/chip/", "sim/input/", "board/state_table.h", "common/names/",
        "core/motorctl_variable_list.h"}},
      {"sim/bench/outputs",
       true,
       {"sim/bench/outputs/", "sim/bench/machine/", "common/threads/helper_thread.h", "sim/chip/",
        "tools/plot/", "common/files/", "common/signals/"}},
      {"sim/bench/runner",
       true,
       {"sim/bench/runner/", "sim/bench/outputs/", "sim/bench/machine/", "sim/chip/", "sim/plant/",
        "sim/input/", "tools/plot/", "common/names/", "board/tm4c123/registers.h"}},
      {"sim/bench/live",
       true,
       {"sim/bench/live/", "sim/bench/runner/", "sim/bench/outputs/", "tools/live/",
        "common/endpoint/", "tools/plot/"}},
      {"sim/bench/cli",
       true,
       {"sim/bench/", "sim/chip/", "sim/input/", "sim/plant/", "sim/sweep/", "board/state_table.h",
        "common/", "tools/plot/"}},
      {"pil", true, {"pil/", "sim/", "common/"}},
      {"tools", true, {"tools/", "common/"}},
      {"tools/sweep_plot",
       true,
       {"tools/sweep_plot/", "tools/plot/", "common/names/", "common/files/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::vector<Include> includes = Includes_In(c.folder, c.recursive);
    EXPECT_FALSE(includes.empty()) << "no sources found: is SOURCE_DIR right?";
    for (const Include& i : includes) {
      EXPECT_TRUE(Allowed(i.header, c.may_include))
          << i.file << ":" << i.line << " includes " << i.header;
    }
  }
}

}  // namespace
