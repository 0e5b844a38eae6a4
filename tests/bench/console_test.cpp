// The bench console: each command's answer and effect on the firmware's state, bad commands
// changing nothing, and a whole session over the Unix-domain socket while the bench runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "board/state_table.h"
#include "sim/bench/cli/console_commands.h"
#include "sim/bench/cli/operator_console.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/session.h"

// Checks the console in two layers. The fixture tests hand command lines straight to
// ConsoleCommands on a booted machine, with a tick number the test picks, so no time passes and
// each reply can be compared word for word. The socket tests put an OperatorConsole in between:
// its constructor opens the socket, a client connects and sends lines, and at_tick_start carries
// them out. That call has to come from somewhere while the client waits, so a second thread plays
// the bench, either as a real session with the console in its hooks or as a plain loop of tick
// starts.
int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

namespace {

namespace fs = std::filesystem;
using sim::bench::ConsoleCommands;

// The fields are filled by position. Both handlers take and return nothing, so swapping them would
// still compile; keep the order of FirmwareImage.
sim::bench::FirmwareImage Motorctl() {
  return {motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
          state_table::restore_start_values};
}

// GoogleTest builds a new fixture object for each test, so the watches, the write count and the
// pause and quit flags of one test never reach the next.
class Console : public ::testing::Test {
 protected:
  // Booting without running a tick is enough here: commands act on the variables directly, and the
  // tick given to execute only needs to be a number that the replies can quote.
  void SetUp() override {
    machine.reset();
    machine.boot();
  }
  // Gives the element's raw bits, not its number: a signed variable must be cast by the caller, as
  // -20 would otherwise compare as a large unsigned value. The name has to be in the variable
  // table, because the result of find is dereferenced at once.
  uint64_t value(const char* name, unsigned index = 0) {
    return machine.read_raw(*machine.find(name), index);
  }
  sim::bench::HostMachine machine{Motorctl()};
  ConsoleCommands commands;
};

// One row of a command table. The rows of a table run in order on the same machine, so a row may
// rely on what an earlier one set, as "get Set_Position" relies on the set before it.
struct Exchange {
  const char* line;
  const char* reply;  // the whole reply, or its start when it ends in "..."
};

TEST_F(Console, EachCommandAnswersInOneLine) {
  const Exchange exchanges[] = {
      {"set Set_Frequency=1500", "ok: Set_Frequency=1500 before tick 7"},
      {"  set Set_Position = -20  ", "ok: Set_Position=-20 before tick 7"},
      {"get Set_Frequency", "Set_Frequency = 1500"},
      {"get Set_Position", "Set_Position = -20"},
      {"set theta[1][0]=0.25", "ok: theta[1][0]=0.25 before tick 7"},
      {"get theta[1][0]", "theta[1][0] = 0.25"},
      {"set theta[2][0]=-inf", "ok: theta[2][0]=-inf before tick 7"},
      {"get theta[2][0]", "theta[2][0] = -inf"},
      {"set theta[2][0]=0", "ok: theta[2][0]=0 before tick 7"},
      {"watch Frequency", "watching Frequency = 0"},
      {"unwatch Frequency", "no longer watching Frequency"},
      // gdb's words, and command words in any case
      {"print Set_Frequency", "Set_Frequency = 1500"},
      {"p Set_Position", "Set_Position = -20"},
      {"Get Set_Frequency", "Set_Frequency = 1500"},
      {"WATCH Set_Position", "watching Set_Position = -20"},
      // the trace's names beside the variables, as the last tick left them
      {"get tick", "tick = 6"},
      {"get PD2", "PD2 = 1"},
      {"get PD3", "PD3 = 0"},
      {"get compare", "compare = 1234"},
      {"get line", "line = \"-12\\r\\r\\n\""},
      {"list", "variables: Controller ... theta[row][col] (6x6) ..."},
      {"help names", "variables: Controller ..."},
      {"pause", "paused before tick 7"},
      {"resume", "resumed before tick 7"},
      {"", ""},
      {"help", "commands: set NAME=VALUE, get NAME ..."},
      {"exit", "the run ends after tick 7"},
  };
  // The readings belong to tick 6 while the commands run before tick 7, the state of a console
  // between two ticks. Hence "get tick" answers 6 although the writes say 7, and the flags true
  // and false come back as 1 and 0.
  commands.take_readings({6, true, false, 1234, "-12\r\r\n"});
  for (const Exchange& e : exchanges) {
    const std::string reply = commands.execute(machine, e.line, 7);
    const std::string expected = e.reply;
    // Rows without a trailing "..." are compared whole, the empty reply to an empty line included.
    if (expected.size() > 3 && expected.ends_with("...")) {
      // Each piece of the reply's start, in order ("..." between them).
      size_t at = 0;
      // Walks the expected text from one " ..." to the next. "variables: Controller ...
      // theta[row][col] (6x6) ..." gives "variables: Controller" with the gap at 21, then goes on
      // from 25 with " theta[row][col] (6x6)". Each "..." in this table follows a space, and a new
      // row must keep to that, since the search for the gap depends on it.
      for (size_t from = 0; from < expected.size() - 3;) {
        const size_t gap = expected.find(" ...", from);
        const std::string piece = expected.substr(from, gap - from);
        const size_t found = reply.find(piece, at);
        // The first piece must open the reply; later ones may stand anywhere after the piece
        // before them.
        EXPECT_TRUE(found != std::string::npos && (from > 0 || found == 0))
            << e.line << ": " << reply;
        // A missing piece leaves the search position alone, so the pieces after it are still
        // looked for and reported on their own.
        at = found == std::string::npos ? at : found + piece.size();
        from = gap + 4;
      }
    } else {
      EXPECT_EQ(reply, expected) << e.line;
    }
    EXPECT_EQ(reply.find('\n'), std::string::npos) << "one line: " << e.line;
  }
  // An array by its plain name, as the trace has it: theta's column, P whole.
  const std::string theta = commands.execute(machine, "get theta", 7);
  // rfind with position 0 can match only at the start, so this is a prefix test that does not scan
  // the rest of the reply.
  EXPECT_EQ(theta.rfind("theta = [", 0), 0u) << theta;
  // Five commas mean six elements, one per row of theta's column.
  EXPECT_EQ(std::count(theta.begin(), theta.end(), ','), 5) << theta;
  // Element [1][0] is the second of the six, so the 0.25 set above has a comma on both sides.
  EXPECT_NE(theta.find(",0.25,"), std::string::npos) << theta;
  const std::string p = commands.execute(machine, "get P", 7);
  EXPECT_EQ(p.rfind("P = [[", 0), 0u) << p;
  // A 6x6 array has 36 elements and so 35 commas: five inside each of six rows, and five between
  // the rows.
  EXPECT_EQ(std::count(p.begin(), p.end(), ','), 35) << p;
  // Every name the trace has is listed.
  const std::string list = commands.execute(machine, "list", 7);
  for (const char* name :
       {"Set_Frequency", "out_real", "P[row][col]", "tick", "PD2", "PD3", "compare", "line"}) {
    // The space in front keeps a short name such as "line" from being found in the middle of a
    // longer one.
    EXPECT_NE(list.find(std::string(" ") + name), std::string::npos) << name;
  }
  EXPECT_EQ(value("Set_Frequency"), 1500u);
  EXPECT_EQ(static_cast<int32_t>(value("Set_Position")), -20);
  // Two whole variables, theta[1][0] once and theta[2][0] twice: a write counts even when it
  // replaces an earlier one, and reads and watches do not count.
  EXPECT_EQ(commands.writes_applied(), 5u);
  EXPECT_TRUE(commands.quit());
}

TEST_F(Console, BadCommandsSayWhyAndChangeNothing) {
  // Each row breaks one rule: an unknown name, a value out of range or with trailing text, a
  // missing part, an array without an index, an index past the end, a command that does not fit
  // the state, or a misspelling that earns a suggestion.
  const Exchange exchanges[] = {
      {"set Set_Speed=3", "error: unknown variable 'Set_Speed'"},
      {"set Controller=256", "error: value 256 is out of range for Controller..."},
      {"set Set_Frequency=12abc", "error: value '12abc' of Set_Frequency is not an integer"},
      {"set Set_Frequency", "error: set needs NAME=VALUE"},
      {"set =5", "error: set needs NAME=VALUE"},
      {"set theta=1", "error: 'theta' is a 6x6 array: name an element, as theta[0][0]"},
      {"set theta[6][0]=1", "error: element 'theta[6][0]' is outside..."},
      {"get", "error: get needs one NAME"},
      {"get Set_Frequency Set_Position", "error: get needs one NAME"},
      {"unwatch Frequency", "error: Frequency is not watched"},
      {"resume", "error: not paused"},
      {"pause now", "error: 'pause' takes no argument"},
      {"Pause now", "error: 'Pause' takes no argument"},
      {"frobnicate", "error: unknown command 'frobnicate' (commands: ..."},
      {"wacth Frequency", "error: unknown command 'wacth' (did you mean watch?)"},
      {"gte Frequency", "error: unknown command 'gte' (did you mean get?)"},
      {"prnit Frequency", "error: unknown command 'prnit' (did you mean print?)"},
      {"print", "error: print needs one NAME"},
      {"get pd2", "error: unknown name 'pd2' (did you mean PD2?); list prints them"},
      {"watch Frequncy",
       "error: unknown name 'Frequncy' (did you mean Frequency?); list prints..."},
      {"set PD2=1", "error: PD2 is read from the bench, not a variable: it cannot be set"},
      {"set line=x", "error: line is read from the bench, not a variable: it cannot be set"},
  };
  // Taken before the table runs, because the rows aim at these two variables with values that
  // could leave a trace: 12 if "12abc" were read up to its first letter, or a wrapped number if
  // 256 were cut to fit.
  const uint64_t frequency = value("Set_Frequency"), controller = value("Controller");
  for (const Exchange& e : exchanges) {
    const std::string reply = commands.execute(machine, e.line, 1);
    const std::string expected = e.reply;
    if (expected.ends_with("...")) {
      // Only the text before the dots counts, so here "..." may follow a word directly, unlike in
      // the test above.
      EXPECT_EQ(reply.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3))
          << e.line;
    } else {
      EXPECT_EQ(reply, expected) << e.line;
    }
    EXPECT_EQ(reply.find('\n'), std::string::npos) << "one line: " << e.line;
  }
  EXPECT_EQ(value("Set_Frequency"), frequency);
  EXPECT_EQ(value("Controller"), controller);
  EXPECT_EQ(commands.writes_applied(), 0u);
  // The table holds "pause now": a refused pause must not hold the bench either.
  EXPECT_FALSE(commands.paused());
  EXPECT_FALSE(commands.quit());
}

TEST_F(Console, WatchReportsOnlyTicksThatChangedTheValue) {
  // The last argument, 3, names who asked; it comes back as the watcher of each report, which is
  // how a report finds its way to the right connection.
  commands.execute(machine, "watch Set_Position", 1, 3);
  // The answer to watch has already shown the current value, so nothing is reported until the
  // value moves away from it.
  EXPECT_TRUE(commands.changes(machine, 1).empty());
  commands.execute(machine, "set Set_Position=5", 2);
  const auto changed = commands.changes(machine, 2);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].line, "tick 2: Set_Position = 5");
  EXPECT_EQ(changed[0].watcher, 3) << "the report goes to whoever asked";
  // A change is reported once: the value 5 is now the one that later ticks are compared with.
  EXPECT_TRUE(commands.changes(machine, 3).empty());
  // A name the bench reads is watched the same way.
  commands.execute(machine, "watch PD2", 4, 3);
  // The readings come after the watch, so PD2 going to 1 counts as a change at tick 4.
  commands.take_readings({4, true, false, 0, ""});
  const auto toggled = commands.changes(machine, 4);
  ASSERT_EQ(toggled.size(), 1u);
  EXPECT_EQ(toggled[0].line, "tick 4: PD2 = 1");
  // The tick number moves on but PD2 stays at 1, so there is nothing to report.
  commands.take_readings({5, true, false, 0, ""});
  EXPECT_TRUE(commands.changes(machine, 5).empty());
}

// The operator's end of the socket. Reads wait at most 10 s.
class SocketClient {
 public:
  // The connection is complete once the listening socket has queued it, so a client can connect
  // and send before any bench thread runs. The console must already exist, or connect fails and
  // this throws.
  explicit SocketClient(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the last zero of the cleared address in
    // place, so the path always ends properly.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the console at " + path);
    }
  }
  ~SocketClient() { close(fd_); }
  // MSG_NOSIGNAL turns a write to a closed connection into an error that the assertion reports,
  // instead of a signal that would end the whole test program. A failed ASSERT leaves only this
  // function; the calling test goes on.
  void send_line(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  // Sends the bytes and shuts the sending side, as `printf ... | socat - UNIX-CONNECT:PATH`.
  void send_all_and_shut(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    // Only sending ends here. The receiving side stays open, so answers can still come in.
    ASSERT_EQ(shutdown(fd_, SHUT_WR), 0);
  }
  // Returns the next answer without its newline. One recv may bring several answers or part of
  // one; what lies beyond the first newline waits in buffer_ for the next call. A timeout or a
  // closed connection gives a text in parentheses, which then shows up in the caller's failed
  // comparison. An unfinished line at the close is not returned.
  std::string next_line() {
    while (buffer_.find('\n') == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      // Anything but one ready descriptor counts as no answer, so a failed poll ends the wait just
      // as the 10 s limit does.
      if (poll(&p, 1, 10000) != 1) return "(no answer)";
      char chunk[1024];
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return "(closed)";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
    const size_t end = buffer_.find('\n');
    const std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
  }

 private:
  int fd_;
  // Bytes received but not yet handed out as lines.
  std::string buffer_;
};

TEST(ConsoleSocket, APausedBenchTakesWritesThatTheTraceShowsFromTheNextTick) {
  // The process id keeps test programs that run at the same time out of each other's folders.
  const fs::path dir = fs::path(::testing::TempDir()) / ("console_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "console.sock").string();
  sim::bench::HostMachine machine(Motorctl());
  sim::bench::OperatorConsole console(path);
  SocketClient operator_end(path);
  operator_end.send_line("pause");  // before the run: the bench holds before its first tick

  sim::bench::SessionConfig config;
  // Long enough that the quit sent after tick 200 always arrives before the run's end, however
  // loaded the machine (the host bench runs a few hundred thousand ticks a second).
  config.ticks = 100000;
  // Keeps a record of every tick in the result, which the checks at the end compare with the trace
  // file.
  config.keep_ticks = true;
  config.trace_path = (dir / "trace.jsonl").string();
  // The hooks capture the console and the machine by reference and run on the bench thread, so
  // both must live until the join below.
  config.at_tick_start = [&](uint64_t tick) { console.at_tick_start(machine, tick); };
  config.at_tick_end = [&](uint64_t tick, std::string_view telemetry) {
    console.at_tick_end(machine, tick, telemetry);
  };
  config.stop_requested = [&] { return console.quit_requested(); };
  // Written by the bench thread and read only after the join, so it needs no lock.
  sim::bench::SessionResult result;
  std::thread bench([&] { result = sim::bench::Run_Session(machine, config); });

  // The pause is taken at the first tick's start that finds it arrived.
  const std::string paused = operator_end.next_line();
  ASSERT_EQ(paused.rfind("paused before tick ", 0), 0u) << paused;
  // "paused before tick " is 19 characters long, so what remains is the number. It is kept as text
  // as well, because the answers given during the pause must name the same tick.
  const std::string tick = paused.substr(19);
  const uint64_t first = std::stoull(tick);
  operator_end.send_line("set Set_Frequency=1800");
  EXPECT_EQ(operator_end.next_line(), "ok: Set_Frequency=1800 before tick " + tick);
  operator_end.send_line("set Set_Frequency=oops");
  // A refused write between the good one and the resume: the 1800 must survive it, which the tick
  // records show later.
  EXPECT_EQ(operator_end.next_line(), "error: value 'oops' of Set_Frequency is not an integer");
  operator_end.send_line("watch Frequency");
  EXPECT_EQ(operator_end.next_line(), "watching Frequency = 0");
  {
    // One operator at a time: the second client is told so even while the bench is paused, and
    // leaving the block closes it without disturbing the first.
    SocketClient second(path);
    EXPECT_EQ(second.next_line(), "error: another console is connected");
  }
  operator_end.send_line("resume");
  EXPECT_EQ(operator_end.next_line(), "resumed before tick " + tick);
  // Frequency changes at the end of a velocity period (every 200 ticks): the first that ends
  // after the write has reached the motor (tick 200, unless a loaded machine took the pause late).
  const std::string change = operator_end.next_line();
  ASSERT_EQ(change.rfind("tick ", 0), 0u) << change;
  // Skips the 5 characters of "tick "; stoull stops at the colon, so "tick 200: Frequency = ..."
  // gives 200.
  const uint64_t changed_at = std::stoull(change.substr(5));
  EXPECT_EQ(changed_at % 200, 0u) << change;
  EXPECT_GT(changed_at, first) << change;
  EXPECT_NE(change.find(": Frequency = "), std::string::npos) << change;
  operator_end.send_line("quit");
  // Frequency may change again before the quit is taken: those lines come first.
  std::string line = operator_end.next_line();
  while (line.rfind("tick ", 0) == 0) line = operator_end.next_line();
  EXPECT_EQ(line.rfind("the run ends after tick ", 0), 0u) << line;
  bench.join();

  // Makes sure that the record of the first tick after the pause exists before it is indexed
  // below.
  ASSERT_GT(result.ticks.size(), first);
  EXPECT_LT(result.ticks.size(), config.ticks) << "quit ended the run early";
  // Ticks count from 1 and records from 0, so tick N is at N - 1. With a pause before tick 1, the
  // 1800 must already be in record 0.
  EXPECT_EQ(result.ticks[first - 1].set_frequency, 1800) << "the write landed before its tick";
  // When the pause came before tick 1 there is no earlier record to look at.
  if (first > 1) {
    EXPECT_EQ(result.ticks[first - 2].set_frequency, 0);
  }
  std::ifstream trace(config.trace_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  // One trace line per tick, so a line has the same index as its record.
  ASSERT_EQ(lines.size(), result.ticks.size()) << "every tick that ran is in the trace";
  EXPECT_NE(lines[first - 1].find("\"Set_Frequency\":1800"), std::string::npos) << lines[first - 1];
  fs::remove_all(dir);
}

TEST(ConsoleSocket, AnotherFileAtThePathIsLeftAlone) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("console_file_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "notes.txt";
  std::ofstream(path) << "keep me\n";
  // The constructor has to refuse a path that holds an ordinary file; reading the text back then
  // shows that it was neither removed nor emptied on the way.
  EXPECT_THROW(sim::bench::OperatorConsole console(path.string()), std::runtime_error);
  std::ifstream in(path);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A folder of the test's own, removed at the end.
struct TempDir {
  // Clears the folder first, since an earlier run with the same process id may have left one
  // behind. Tests declare it before their console, so the console is destroyed, and its socket
  // gone, before the folder is removed.
  explicit TempDir(const std::string& name)
      : path(fs::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Runs on an early return from a failed ASSERT as well.
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Runs the bench's side (tick starts) until the client has its answer.
std::string Answer(sim::bench::OperatorConsole& console, sim::bench::HostMachine& machine,
                   SocketClient& client, const std::string& line) {
  // The line is sent before the tick starts begin, so it waits in the socket until one of them
  // takes it. The calls all say tick 1, which is the number any answer will quote.
  client.send_line(line);
  std::string answer;
  std::thread bench_side([&] {
    // At most 2000 rounds of 5 ms, about the 10 s that the client itself waits, so the thread ends
    // even when no answer comes.
    for (int n = 0; n < 2000 && answer.empty(); n++) {
      console.at_tick_start(machine, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  answer = client.next_line();
  bench_side.join();
  return answer;
}

TEST(ConsoleSocket, ASocketInUseIsRefusedAStaleOneReplacedAndOtherFilesLeftAlone) {
  TempDir dir("console_takeover");
  const std::string live = (dir.path / "live.sock").string();
  sim::bench::OperatorConsole first(live);
  // A try block rather than EXPECT_THROW, because the message matters too: it must say that the
  // path is in use.
  try {
    sim::bench::OperatorConsole second(live);
    ADD_FAILURE() << "a socket another console listens on was taken over";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("another program is listening on"), std::string::npos)
        << e.what();
  }
  {
    // The first console still has its socket (the second's probe may still hold its one place
    // for a moment).
    sim::bench::HostMachine machine(Motorctl());
    // No session runs here to start the firmware, so the test does it before any variable is read.
    machine.reset();
    machine.boot();
    std::string answer;
    // Each try makes a new connection, as a refused one is of no further use. A hundred tries 20
    // ms apart give the probe some 2 s to go away.
    for (int n = 0; n < 100; n++) {
      SocketClient client(live);
      answer = Answer(first, machine, client, "get Controller");
      if (answer != "error: another console is connected") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answer, "Controller = 0");
  }

  // A socket file nobody listens on any more, as a killed run leaves it.
  const std::string stale = (dir.path / "stale.sock").string();
  {
    // Bound but never listening, then closed: the file stays on disk, but a connection to it is
    // refused, which tells a stale socket from a live one.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  EXPECT_NO_THROW(sim::bench::OperatorConsole replaced(stale));

  // Anything else at the path stays as it was.
  const fs::path notes = dir.path / "notes.txt";
  std::ofstream(notes) << "keep me\n";
  const fs::path folder = dir.path / "folder";
  fs::create_directories(folder);
  const fs::path link = dir.path / "link.sock";
  // The link leads to a live console's socket, yet it must be refused and left in place as a link.
  fs::create_symlink(live, link);
  for (const fs::path& other : {notes, folder, link}) {
    EXPECT_THROW(sim::bench::OperatorConsole console(other.string()), std::runtime_error) << other;
  }
  std::ifstream in(notes);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
  // For the folder and the link it is enough that each is still what it was; the notes are read
  // back.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(ConsoleSocket, OnlyItsUserMayConnectWhateverTheUmask) {
  TempDir dir("console_mode");
  const std::string path = (dir.path / "console.sock").string();
  // With the mask at 0 nothing is taken away from the mode of a new file, so the 0600 below can
  // only come from the console itself.
  const mode_t previous = umask(0);
  {
    sim::bench::OperatorConsole console(path);
    struct stat st {};
    // lstat looks at the path itself and would not follow a link there.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 07777 drops the file type and keeps the permission bits with the set-id and sticky bits, so
    // none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  // The mask belongs to the whole process, so the other tests need the old one back.
  umask(previous);
  EXPECT_FALSE(fs::exists(path)) << "the socket goes with the console";
}

TEST(ConsoleSocket, AClientThatShutsItsSideGetsEveryAnswerThenTheEnd) {
  TempDir dir("console_half_close");
  const std::string path = (dir.path / "console.sock").string();
  sim::bench::HostMachine machine(Motorctl());
  machine.reset();
  machine.boot();
  sim::bench::OperatorConsole console(path);
  SocketClient client(path);
  // The last line has no newline: it is still a command.
  client.send_all_and_shut("get Controller\nset Set_Frequency=5\n\nprint Set_Frequency\nwacth x");
  // Atomic because one thread sets it while the other reads it.
  std::atomic<bool> done = false;
  std::thread bench_side([&] {
    // Up to 1999 rounds of 5 ms, about 10 s, in case the connection never ends.
    for (uint64_t tick = 1; tick < 2000 && !done; tick++) {
      console.at_tick_start(machine, tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::string> got;
  // Reads until the console closes the connection: the test has no other sign that the last answer
  // has come.
  for (std::string line = client.next_line(); line != "(closed)" && line != "(no answer)";
       line = client.next_line()) {
    got.push_back(line);
  }
  done = true;
  bench_side.join();
  // Five lines went out, but the empty one gets no answer, which leaves four.
  ASSERT_EQ(got.size(), 4u) << testing::PrintToString(got);
  EXPECT_EQ(got[0], "Controller = 0");
  // The tick depends on when the line was taken, so only the text before it is fixed.
  EXPECT_EQ(got[1].rfind("ok: Set_Frequency=5 before tick ", 0), 0u) << got[1];
  EXPECT_EQ(got[2], "Set_Frequency = 5");
  EXPECT_EQ(got[3], "error: unknown command 'wacth' (did you mean watch?)");
  // The connection ended: the next client is taken.
  SocketClient next(path);
  // The value belongs to the machine and not to the connection, so a new client still reads 5.
  EXPECT_EQ(Answer(console, machine, next, "get Set_Frequency"), "Set_Frequency = 5");
}

TEST(ConsoleSocket, ALongLineIsRefusedAndTheRestOfItSkipped) {
  TempDir dir("console_lines");
  const std::string path = (dir.path / "console.sock").string();
  sim::bench::HostMachine machine(Motorctl());
  machine.reset();
  machine.boot();
  sim::bench::OperatorConsole console(path);
  SocketClient client(path);
  // 50 kB of one line (a 4 KiB cap, then skipped to its newline), then a command that must
  // still be taken on its own.
  const std::string huge = "set Set_Frequency=" + std::string(50000, '7');
  EXPECT_EQ(Answer(console, machine, client, huge),
            "error: a line longer than 4096 bytes was refused and the rest of it skipped");
  // Two things at once: the tail of the long line did not turn into commands with answers of their
  // own, and none of its digits reached the variable.
  EXPECT_EQ(Answer(console, machine, client, "get Set_Frequency"), "Set_Frequency = 0");

  // What is quoted back is short, and shows control bytes escaped, never raw.
  const std::string answer =
      Answer(console, machine, client, "\x1b[2J\x07" + std::string(3000, 'x') + " now");
  // This line stays under the 4096-byte cap, so it reaches the command lookup and is refused there
  // as an unknown word.
  EXPECT_EQ(answer.rfind("error: unknown command '\\x1b[2J\\x07xxx", 0), 0u) << answer;
  EXPECT_LT(answer.size(), 300u) << answer;
  // The length is that of the command word alone: 5 bytes from the escape to the bell and 3000 of
  // x, without " now".
  EXPECT_NE(answer.find("(3005 bytes)"), std::string::npos) << answer;
  for (const char c : answer) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << answer;
}

}  // namespace
