#include "tools/telemetry/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "common/files/file_identity.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "tools/plot/plot.h"
#include "tools/telemetry/baud_rate.h"

namespace telemetry {

namespace {

std::string quoted(const std::string& option, const std::string& value) {
  return option + " " + (value.empty() ? "''" : value);
}

uint32_t parse_baud(const std::string& value) {
  uint32_t baud = 0;
  const char* end = value.data() + value.size();
  auto [rest, err] = std::from_chars(value.data(), end, baud);
  if (value.empty() || err != std::errc() || rest != end) {
    throw UsageError(quoted("--baud", value) + ": not a whole number of baud");
  }
  if (!termios_speed(baud)) {
    std::string rates;
    for (uint32_t rate : standard_baud_rates()) rates += " " + std::to_string(rate);
    throw UsageError(quoted("--baud", value) + ": not a standard serial rate; one of" + rates);
  }
  return baud;
}

double parse_duration(const std::string& value) {
  // strtod accepts what a person types ("2", "0.5", "1e3"); the whole value must be the number.
  char* end = nullptr;
  const double seconds = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
  if (value.empty() || end != value.c_str() + value.size() || std::isspace(value[0])) {
    throw UsageError(quoted("--duration", value) + ": not a number of seconds");
  }
  if (!std::isfinite(seconds) || seconds <= 0.0) {
    throw UsageError(quoted("--duration", value) +
                     ": must be a positive, finite number of seconds");
  }
  return seconds;
}

uint64_t parse_count(const std::string& value) {
  uint64_t count = 0;
  const char* end = value.data() + value.size();
  auto [rest, err] = std::from_chars(value.data(), end, count);
  if (value.empty() || err != std::errc() || rest != end) {
    throw UsageError(quoted("--count", value) + ": not a whole number of values");
  }
  if (count == 0) throw UsageError(quoted("--count", value) + ": must be at least 1");
  return count;
}

std::string checked_plot_path(const std::string& value) {
  try {
    plot::format_for_path(value);
  } catch (const std::invalid_argument&) {
    throw UsageError(quoted("--plot", value) + ": the file name must end in .png, .svg or .pdf");
  }
  return value;
}

TimeBase parse_time_base(const std::string& value) {
  if (value == "host") return TimeBase::kHost;
  if (value == "sample") return TimeBase::kSample;
  throw UsageError(quoted("--time", value) + ": expected host or sample");
}

live::Endpoint parse_serve(const std::string& value) {
  try {
    return live::parse_endpoint(value, "--serve");
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
}

std::string checked_path(const std::string& option, const std::string& value) {
  if (value.empty()) throw UsageError(option + " needs a file name");
  return value;
}

}  // namespace

std::string usage_text() {
  return "usage: motorctl-telemetry [options] DEVICE|FILE|-\n"
         "Reads the bench's telemetry lines (a signed velocity per line, 200 lines a second)\n"
         "from a serial device, a pseudo-terminal, a file or standard input (-).\n"
         "\n"
         "  --baud N            serial rate of a terminal device (default 115200), 8N1, no flow\n"
         "                      control\n"
         "  --csv FILE          one row per value: sample, host_time_s or tick_time_s,\n"
         "                      wall_time_utc, value (- for standard output)\n"
         "  --raw FILE          the bytes exactly as read\n"
         "  --plot FILE         value over time at the end, with gaps and malformed lines\n"
         "                      (.png, .svg or .pdf); give it again for another file\n"
         "  --duration SECONDS  stop after this long\n"
         "  --count N           stop after N values\n"
         "  --time host|sample  the time of each line in the CSV and the plot: when it arrived\n"
         "                      (host, the default for a device), or line n at n x 5 ms, the\n"
         "                      firmware's tick (sample, the default for a file or stdin)\n"
         "  --reconnect         when the device goes away, wait for the same path to come back\n"
         "  --report-malformed  report every malformed line with its byte offset on stderr and\n"
         "                      in the CSV\n"
         "  --serve [ADDRESS:]PORT  a live view in the browser while it reads (loopback unless\n"
         "                      ADDRESS is given; port 0 picks a free one); a file or stream\n"
         "                      is read in a moment, so its page stays served until Ctrl-C\n"
         "  -h, --help          this text\n"
         "  --version           the version of the tool\n"
         "\n"
         "Ctrl-C or SIGTERM ends the run cleanly. Exit status: 0 done, 1 runtime error or device\n"
         "lost, 2 bad command line.\n";
}

namespace {

Options parse_arguments(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> input;
  std::map<std::string, bool> seen;

  using Setter = std::function<void(const std::string&)>;
  const std::map<std::string, Setter> with_value = {
      {"--baud", [&](const std::string& v) { options.baud = parse_baud(v); }},
      {"--csv", [&](const std::string& v) { options.csv = checked_path("--csv", v); }},
      {"--raw", [&](const std::string& v) { options.raw = checked_path("--raw", v); }},
      {"--plot", [&](const std::string& v) { options.plots.push_back(checked_plot_path(v)); }},
      {"--duration", [&](const std::string& v) { options.duration = parse_duration(v); }},
      {"--count", [&](const std::string& v) { options.count = parse_count(v); }},
      {"--time", [&](const std::string& v) { options.time = parse_time_base(v); }},
      {"--serve", [&](const std::string& v) { options.serve = parse_serve(v); }},
  };
  const std::map<std::string, bool*> flags = {
      {"--reconnect", &options.reconnect}, {"--report-malformed", &options.report_malformed},
      {"--help", &options.help},           {"-h", &options.help},
      {"--version", &options.version},
  };
  // Each --plot writes its own file; every other option is given once.
  const std::string repeatable = "--plot";

  // The options whose value names a file: a value that starts with '-' is taken for an option.
  const std::vector<std::string> file_options = {"--csv", "--raw", "--plot"};

  bool options_end = false;
  names::OptionArgs walker(args);
  while (walker.next()) {
    const std::string& arg = walker.arg();
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      if (input) {
        throw UsageError("only one input can be read (got " + *input + " and " + arg + ")");
      }
      input = walker.pass_on();
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const std::string option = walker.option();
    if (seen[option] && option != repeatable) {
      throw UsageError(option + " is given more than once");
    }
    seen[option] = true;
    if (auto flag = flags.find(option); flag != flags.end()) {
      *flag->second = true;  // a value given to it (--reconnect=yes) is refused by the walker
    } else if (auto setter = with_value.find(option); setter != with_value.end()) {
      const bool file =
          std::find(file_options.begin(), file_options.end(), option) != file_options.end();
      setter->second(file ? walker.file() : walker.value());
    } else {
      std::vector<std::string> known;
      for (const auto& entry : with_value) known.push_back(entry.first);
      for (const auto& entry : flags) known.push_back(entry.first);
      throw UsageError("unknown option '" + option + "'" + names::did_you_mean(option, known));
    }
  }
  if (options.help || options.version) return options;
  if (!input) throw UsageError("no input given: name a DEVICE, a FILE, or - for standard input");
  options.input = *input;

  // Two outputs on one file, or an output over the input, would destroy data: compared by the
  // file each path leads to, however it is spelt.
  std::vector<files::NamedPath> outputs;
  if (options.csv && *options.csv != "-") outputs.push_back({"--csv", *options.csv});
  if (options.raw) outputs.push_back({"--raw", *options.raw});
  for (const std::string& plot : options.plots) outputs.push_back({"--plot", plot});
  if (const auto clash = files::Find_Clash({{"input", options.input}}, outputs)) {
    const files::NamedPath& output = clash->output;
    if (clash->other_is_input) {
      const std::string spelt = options.input == output.path ? ""
                                : options.input == "-"       ? " (standard input)"
                                                             : " (" + options.input + ")";
      throw UsageError(output.option + " " + output.path + ": would overwrite the input" + spelt);
    }
    throw UsageError(output.option + " and " + clash->other.option + " name the same file " +
                     output.path);
  }
  if (options.raw && *options.raw == "-") {
    throw UsageError("--raw -: the raw bytes go to a file, not standard output");
  }
  if (options.input == "-" && options.reconnect) {
    throw UsageError("--reconnect needs a device path; standard input cannot come back");
  }
  if (options.input == "-" && options.baud) {
    throw UsageError("--baud applies to a device path, not to standard input");
  }
  return options;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  try {
    return parse_arguments(args);
  } catch (const names::OptionError& e) {
    throw UsageError(e.what());
  }
}

}  // namespace telemetry
