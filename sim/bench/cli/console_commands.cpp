/*
 * Interprets the lines an operator types while a run goes on and reports watched values that
 * change. execute() carries out one command against the machine and returns the answer as text; a
 * std::invalid_argument raised on the way becomes an "error:" answer. get, watch and changes()
 * resolve names to a Reading and print it through text_of(), so a value looks the same in all
 * three. Pause and quit only set flags here. Each watch carries the number of its watcher, which
 * keeps the lists of several clients apart in one object.
 */
#include "sim/bench/cli/console_commands.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

#include "common/names/closest_name.h"
#include "sim/bench/runner/operator_writes.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {
namespace {

// Serves as the answer to help and also as the tail of the unknown-command error when no close
// word is found.
constexpr const char* kHelp =
    "commands: set NAME=VALUE, get NAME (or print, p), watch NAME, unwatch NAME, list (the "
    "names), pause, resume, quit (or exit), help";

// Every word a command may start with, for suggesting one in place of a misspelt one.
const std::vector<std::string> kCommands = {"set",  "get",   "print",  "p",    "watch", "unwatch",
                                            "list", "pause", "resume", "quit", "exit",  "help"};

// What the trace has beside the firmware's variables, read from the bench and the chip: the
// tick, the two port D lines, the PWM compare value and the telemetry the tick sent.
constexpr const char* kBenchNames[] = {"tick", "PD2", "PD3", "compare", "line"};

// The cast to unsigned char matters: tolower is undefined for a negative value, which a byte above
// 127 has where char is signed.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Returns a view into the same characters, valid only as long as the caller's text. Dropping '\r'
// lets lines that end in CRLF through.
std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// As the trace writes it, but a value that is not finite as set takes it: inf, -inf, nan (the
// trace writes them as JSON strings), so that what get prints can be set again.
std::string Value_Text(VarType type, uint64_t bits) {
  char text[kJsonValueBytes];
  // Format_Json_Value returns the length, so the buffer is not read as a null-terminated string.
  std::string shown(text, Format_Json_Value(text, type, bits));
  // Strips the quotes of a value written as a JSON string: the five characters "inf" become the
  // three of inf.
  if (shown.size() >= 2 && shown.front() == '"') shown = shown.substr(1, shown.size() - 2);
  return shown;
}

// A name of the trace: a variable's element, or one of the bench's readings. An unknown name is
// refused with the closest of all of them.
ConsoleCommands::Reading Find_Reading(const Machine& machine, std::string_view name) {
  // The name at index n maps to Source value n + 1, so kBenchNames and the enumerators must keep
  // the same order: PD3 at index 2 becomes 3. These names are tried first and would hide a
  // variable of the same name.
  for (int n = 0; n < static_cast<int>(std::size(kBenchNames)); n++) {
    if (name == kBenchNames[n]) return {{}, static_cast<ConsoleCommands::Source>(n + 1)};
  }
  // theta[2][0] is looked up as theta; a name without a bracket is kept whole.
  const std::string base(name.substr(0, name.find('[')));
  if (!machine.find(base)) {
    std::vector<std::string> known(std::begin(kBenchNames), std::end(kBenchNames));
    for (const VarInfo& v : machine.variables()) known.push_back(v.name);
    throw std::invalid_argument("unknown name " + sim::input::Quoted(name) +
                                names::did_you_mean(base, known) + "; list prints them");
  }
  const VarInfo* var = machine.find(base);
  // Only a bare name with more than one element means the whole array. A single-element variable
  // and any indexed name go to Find_Element.
  if (name == base && var->rows * var->cols > 1) {
    return {{var, 0}, ConsoleCommands::Source::kArray};
  }
  return {Find_Element(machine, name), ConsoleCommands::Source::kVariable};
}

// Every name get and watch take, on one line.
std::string Name_List(const Machine& machine) {
  std::string list = "variables:";
  for (const VarInfo& v : machine.variables()) {
    list += " " + v.name;
    if (v.rows * v.cols > 1) {
      list += "[row][col] (" + std::to_string(v.rows) + "x" + std::to_string(v.cols) + ")";
    }
  }
  list += " (an array also whole, by its name); read from the bench (get and watch only):";
  for (const char* name : kBenchNames) list += std::string(" ") + name;
  return list;
}

}  // namespace

// Variables are read from the machine at the time of the call, while the bench's own readings come
// from the copy in readings_.
std::string ConsoleCommands::text_of(Machine& machine, const Reading& reading) const {
  switch (reading.source) {
    case Source::kVariable:
      return Value_Text(reading.element.var->type,
                        machine.read_raw(*reading.element.var, reading.element.index));
    case Source::kArray: {
      // As the trace has it: theta's column 0 (the estimate), any other array row by row.
      const VarInfo& var = *reading.element.var;
      // Elements lie row by row, so row r, column 0 is index r x cols: with 2 columns, row 2 is
      // index 4. theta prints as a flat [a,b,c], a 2x2 array as [[a,b],[c,d]].
      const bool column = var.name == "theta";
      std::string text = "[";
      for (unsigned row = 0; row < var.rows; row++) {
        if (row) text += ",";
        if (column) {
          text += Value_Text(var.type, machine.read_raw(var, row * var.cols));
          continue;
        }
        text += "[";
        for (unsigned col = 0; col < var.cols; col++) {
          if (col) text += ",";
          text += Value_Text(var.type, machine.read_raw(var, row * var.cols + col));
        }
        text += "]";
      }
      return text + "]";
    }
    case Source::kTick:
      return std::to_string(readings_.tick);
    case Source::kPd2:
      return readings_.pd2 ? "1" : "0";
    case Source::kPd3:
      return readings_.pd3 ? "1" : "0";
    case Source::kCompare:
      return std::to_string(readings_.compare);
    case Source::kLine:
      return Json_String(readings_.line);
  }
  return "";
}

// `tick` is the tick the command takes effect before, and `watcher` tells who is asking. A blank
// line gets an empty answer.
std::string ConsoleCommands::execute(Machine& machine, std::string_view line, uint64_t tick,
                                     int watcher) {
  line = Trim(line);
  if (line.empty()) return "";
  const size_t space = line.find_first_of(" \t");
  const std::string_view typed = line.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
  // Command words in any case; gdb's print (p) and the shell's exit as well.
  std::string verb = Lower(typed);
  if (verb == "print" || verb == "p") verb = "get";
  if (verb == "exit") verb = "quit";
  // The result passes because list returns before the test that refuses arguments.
  if (verb == "help" && Lower(argument) == "names") verb = "list";
  const std::string before_tick = " before tick " + std::to_string(tick);
  try {
    if (std::find(kCommands.begin(), kCommands.end(), verb) == kCommands.end()) {
      const std::string suggestion = names::did_you_mean(typed, kCommands);
      throw std::invalid_argument(
          "unknown command " + sim::input::Quoted(typed) +
          (suggestion.empty() ? " (" + std::string(kHelp) + ")" : suggestion));
    }
    if (verb == "set") {
      const size_t equals = argument.find('=');
      // Refuses a line without '=' and one with nothing before it, such as "=5".
      if (equals == std::string_view::npos || equals == 0) {
        throw std::invalid_argument("set needs NAME=VALUE");
      }
      const std::string_view name = Trim(argument.substr(0, equals));
      const std::string_view value = Trim(argument.substr(equals + 1));
      // Refused here so that the answer says why, instead of leaving it to the variable lookup.
      for (const char* bench_name : kBenchNames) {
        if (name == bench_name) {
          throw std::invalid_argument(std::string(name) +
                                      " is read from the bench, not a variable: it cannot be set");
        }
      }
      OperatorWrite write;
      // Name and value are resolved before Apply, so a throw from either leaves the machine and
      // the count in writes_ as they were.
      write.target = Find_Element(machine, name);
      write.bits = Parse_Value(*write.target.var, value);
      write.tick = tick;
      write.text = std::string(name) + "=" + std::string(value);
      write.origin = "console";
      Apply(machine, write);
      writes_++;
      return "ok: " + write.text + before_tick;
    }
    if (verb == "get" || verb == "watch" || verb == "unwatch") {
      if (argument.empty() || argument.find_first_of(" \t") != std::string_view::npos) {
        throw std::invalid_argument(std::string(typed) + " needs one NAME");
      }
      const Reading reading = Find_Reading(machine, argument);
      const std::string name(argument);
      // Matches the name as typed and the watcher, so unwatch cannot remove another client's
      // entry.
      const auto same = [&](const Watched& w) { return w.name == name && w.watcher == watcher; };
      if (verb == "unwatch") {
        if (std::erase_if(watched_, same) == 0) {
          throw std::invalid_argument(name + " is not watched");
        }
        return "no longer watching " + name;
      }
      const std::string text = text_of(machine, reading);
      if (verb == "get") return name + " = " + text;
      // A repeated watch adds no second entry and leaves the stored text alone, though the answer
      // shows the current value.
      if (std::find_if(watched_.begin(), watched_.end(), same) == watched_.end()) {
        // The text just shown is the baseline, so changes() reports the first value that differs
        // from it.
        watched_.push_back({reading, name, text, watcher});
      }
      return "watching " + name + " = " + text;
    }
    if (verb == "list") return Name_List(machine);
    // Only pause, resume, quit and help get this far.
    if (!argument.empty()) {
      throw std::invalid_argument(sim::input::Quoted(typed) + " takes no argument");
    }
    if (verb == "pause") {
      if (paused_) throw std::invalid_argument("already paused");
      paused_ = true;
      // Only noted: resume does not compare it, so any watcher may end the pause.
      paused_by_ = watcher;
      return "paused" + before_tick;
    }
    if (verb == "resume") {
      if (!paused_) throw std::invalid_argument("not paused");
      paused_ = false;
      return "resumed" + before_tick;
    }
    if (verb == "quit") {
      quit_ = true;
      // Lifts a pause too, so that a paused run is not held back from ending.
      paused_ = false;
      return "the run ends after tick " + std::to_string(tick);
    }
    return kHelp;
  } catch (const std::invalid_argument& e) {
    // Other exception types are not caught and go on to the caller.
    return std::string("error: ") + e.what();
  }
}

void ConsoleCommands::forget_all_but(int watcher) {
  // Touches the watch list only; a pause stays in force.
  std::erase_if(watched_, [&](const Watched& w) { return w.watcher != watcher; });
}

// Compares the printed text, not the number, so a difference too small to show is not reported,
// and a NaN that stays NaN does not count as a change. Storing the new text makes each change
// appear once, in the order the watches were added.
std::vector<ConsoleCommands::Change> ConsoleCommands::changes(Machine& machine, uint64_t tick) {
  std::vector<Change> lines;
  for (Watched& w : watched_) {
    std::string text = text_of(machine, w.reading);
    if (text == w.text) continue;
    w.text = std::move(text);
    lines.push_back({w.watcher, "tick " + std::to_string(tick) + ": " + w.name + " = " + w.text});
  }
  return lines;
}

}  // namespace sim::bench
