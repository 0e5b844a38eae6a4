#include "tools/sweep_plot/sweep_plot_options.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "common/files/file_identity.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "tools/plot/plot.h"
#include "tools/sweep_plot/sweep_plot_errors.h"

namespace sweep_plot {
namespace {

std::string named(const std::string& option, const std::string& value) {
  if (value.empty()) throw UsageError(option + " needs a value");
  return value;
}

Aggregate parse_aggregate(const std::string& value) {
  for (Aggregate a : {Aggregate::kMean, Aggregate::kMedian, Aggregate::kMin, Aggregate::kMax}) {
    if (value == aggregate_name(a)) return a;
  }
  throw UsageError("--aggregate " + value + ": expected mean, median, min or max");
}

size_t parse_bins(const std::string& value) {
  size_t bins = 0;
  const char* end = value.data() + value.size();
  auto [rest, error] = std::from_chars(value.data(), end, bins);
  if (value.empty() || error != std::errc() || rest != end || bins < 1 || bins > 1000) {
    throw UsageError("--bins " + value + ": expected a whole number from 1 to 1000");
  }
  return bins;
}

Where parse_where(const std::string& value) {
  size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError("--where " + value + ": expected AXIS=VALUE");
  }
  return {value.substr(0, equals), value.substr(equals + 1)};
}

}  // namespace

const char* aggregate_name(Aggregate aggregate) {
  switch (aggregate) {
    case Aggregate::kMean:
      return "mean";
    case Aggregate::kMedian:
      return "median";
    case Aggregate::kMin:
      return "min";
    case Aggregate::kMax:
      return "max";
  }
  return "mean";
}

std::string usage_text(const std::string& command) {
  return "usage: " + command +
         " RESULTS.csv --x AXIS [--y AXIS] --metric NAME --out FILE.png|svg|pdf\n"
         "               [--where AXIS=VALUE]... [--aggregate mean|median|min|max] [--bins N]\n"
         "Draws one metric of a sweep's results table: a heat map over two axes (--x and --y),\n"
         "or the metric over one axis. Axes, their scales (linear, log or a list) and the\n"
         "metrics' units come from manifest.txt beside the table when it is there; an axis of\n"
         "words is drawn evenly spaced, labelled by its words.\n"
         "\n"
         "  --x AXIS            the axis across\n"
         "  --y AXIS            the axis up: a heat map of the metric over both\n"
         "  --metric NAME       the metric column to draw\n"
         "  --out FILE          the picture (.png, .svg or .pdf); written whole or not at all\n"
         "  --where AXIS=VALUE  only the cases with this value of AXIS; give it again for\n"
         "                      another axis (or another value of the same axis)\n"
         "  --aggregate HOW     how the cases that share a place (other axes differing) give\n"
         "                      one value: mean (default), median, min or max of the ok cases\n"
         "                      with a value; failed cases and cases without a value are\n"
         "                      counted and marked, never averaged\n"
         "  --bins N            an axis of numbers with more than 2N values among the cases\n"
         "                      (random samples) is drawn in N bins of equal width, in\n"
         "                      logarithms on a log axis (default 40)\n"
         "  -h, --help          this text\n"
         "\n"
         "Exit status: 0 drawn, 1 a file that cannot be read or written, or a table that\n"
         "cannot be drawn, 2 bad command line.\n";
}

namespace {

Options parse_arguments(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> results;
  std::set<std::string> seen;
  using Setter = std::function<void(const std::string&)>;
  const std::map<std::string, Setter> with_value = {
      {"--x", [&](const std::string& v) { options.x = named("--x", v); }},
      {"--y", [&](const std::string& v) { options.y = named("--y", v); }},
      {"--metric", [&](const std::string& v) { options.metric = named("--metric", v); }},
      {"--out", [&](const std::string& v) { options.out = named("--out", v); }},
      {"--where", [&](const std::string& v) { options.where.push_back(parse_where(v)); }},
      {"--aggregate", [&](const std::string& v) { options.aggregate = parse_aggregate(v); }},
      {"--bins", [&](const std::string& v) { options.bins = parse_bins(v); }},
  };
  bool options_end = false;
  names::OptionArgs walker(args);
  while (walker.next()) {
    const std::string& arg = walker.arg();
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      if (results) {
        throw UsageError("only one results table can be drawn (got " + *results + " and " + arg +
                         ")");
      }
      results = walker.pass_on();
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const std::string option = walker.option();
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    auto setter = with_value.find(option);
    if (setter == with_value.end()) {
      std::vector<std::string> known{"--help"};
      for (const auto& entry : with_value) known.push_back(entry.first);
      throw UsageError("unknown option '" + option + "'" + names::did_you_mean(option, known));
    }
    if (!seen.insert(option).second && option != "--where") {
      throw UsageError(option + " is given more than once");
    }
    setter->second(option == "--out" ? walker.file() : walker.value());
  }
  if (options.help) return options;
  if (!results) throw UsageError("no results table given: name a RESULTS.csv");
  options.results = *results;
  if (options.x.empty()) throw UsageError("--x AXIS is required: the axis to draw across");
  if (options.metric.empty()) throw UsageError("--metric NAME is required: the metric to draw");
  if (options.out.empty()) throw UsageError("--out FILE is required: where the picture goes");
  try {
    plot::format_for_path(options.out);
  } catch (const std::invalid_argument&) {
    throw UsageError("--out " + options.out + ": the file name must end in .png, .svg or .pdf");
  }
  if (options.y && *options.y == options.x) {
    throw UsageError("--x and --y both name " + options.x + "; a heat map needs two axes");
  }
  // Compared as files, not as text: ./results.csv, a link or a hard link to the table is the
  // table too, and the manifest beside it is read as well.
  const std::string manifest =
      (std::filesystem::path(options.results).parent_path() / "manifest.txt").string();
  if (const auto clash =
          files::Find_Clash({{"the results table", options.results}, {"the manifest", manifest}},
                            {{"--out", options.out}})) {
    throw UsageError("--out " + options.out + " is " + clash->other.option + " (" +
                     clash->other.path + "): drawing over it would destroy what it draws from");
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

}  // namespace sweep_plot
