#include "tools/sweep_plot/sweep_slice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "common/names/closest_name.h"
#include "tools/sweep_plot/sweep_plot_errors.h"

namespace sweep_plot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A whole field that is a finite number, as the table writes them.
std::optional<double> number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, v);
  if (text.empty() || error != std::errc() || rest != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

size_t index_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Up to a dozen of the values, for a message.
std::string some_of(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size() && i < 12; ++i) out += (i ? ", " : "") + values[i];
  if (values.size() > 12) out += ", ... (" + std::to_string(values.size()) + " in all)";
  return out;
}

void check_manifest_fits(const Manifest& manifest, const ResultsTable& table) {
  for (const ManifestAxis& a : manifest.axes) {
    if (index_of(table.axis_names, a.name) == table.axis_names.size()) {
      throw InputError(manifest.source + ":" + std::to_string(a.line) + ": axis '" + a.name +
                       "' is not an axis column of " + table.source +
                       " (its axes: " + some_of(table.axis_names) + ")");
    }
  }
  for (const ManifestMetric& m : manifest.metrics) {
    if (index_of(table.metric_names, m.name) == table.metric_names.size()) {
      throw InputError(manifest.source + ":" + std::to_string(m.line) + ": metric '" + m.name +
                       "' is not a metric column of " + table.source +
                       " (its metrics: " + some_of(table.metric_names) + ")");
    }
  }
}

// The column an option names, of the kind it needs; else UsageError saying what there is.
size_t column(const ResultsTable& table, const std::string& option, const std::string& name,
              bool axis) {
  const std::vector<std::string>& wanted = axis ? table.axis_names : table.metric_names;
  const std::vector<std::string>& other = axis ? table.metric_names : table.axis_names;
  size_t i = index_of(wanted, name);
  if (i < wanted.size()) return i;
  const char* kind = axis ? "an axis" : "a metric";
  if (index_of(other, name) < other.size()) {
    throw UsageError(option + " " + name + ": is " + (axis ? "a metric" : "an axis") +
                     " column of " + table.source + ", not " + kind + " (" + kind +
                     "s: " + some_of(wanted) + ")");
  }
  if (name == "case" || name == "status" || name == "reason") {
    throw UsageError(option + " " + name + ": is not " + kind + " column of " + table.source +
                     " (" + (axis ? "axes" : "metrics") + ": " + some_of(wanted) + ")");
  }
  throw UsageError(option + " " + name + ": " + table.source + " has no such " +
                   (axis ? "axis" : "metric") + names::did_you_mean(name, wanted) + " (" +
                   (axis ? "axes" : "metrics") + ": " + some_of(wanted) + ")");
}

// How the values of an axis column are read: numbers unless the column holds words (and the
// manifest lets it); numbers on a log axis above zero.
struct AxisKind {
  bool categorical = false, log = false, listed = false;
};

AxisKind axis_kind(const ResultsTable& table, const std::optional<Manifest>& manifest,
                   size_t axis) {
  const std::string& name = table.axis_names[axis];
  std::optional<ManifestAxis> declared;
  if (manifest) {
    for (const ManifestAxis& a : manifest->axes) {
      if (a.name == name) declared = a;
    }
  }
  AxisKind kind;
  kind.log = declared && declared->scale == AxisScale::kLog;
  kind.listed = declared && declared->scale == AxisScale::kList;
  const bool must_be_numbers = declared && !kind.listed;
  for (const ResultsRow& row : table.rows) {
    const std::string& text = row.axes[axis];
    std::optional<double> v = number(text);
    const std::string at = table.source + ":" + std::to_string(row.line);
    const std::string why =
        declared ? " (" + manifest->source + ":" + std::to_string(declared->line) + ")" : "";
    if (!v && must_be_numbers) {
      throw InputError(at + ": axis '" + name + "' has the value '" + text + "', not a number; " +
                       "the manifest calls the axis " + (kind.log ? "log" : "linear") + why);
    }
    if (!v) {
      kind.categorical = true;
      kind.log = false;
      return kind;
    }
    if (kind.log && !(*v > 0)) {
      throw InputError(at + ": axis '" + name + "' has the value " + text +
                       ", not above zero, on a log axis" + why);
    }
  }
  return kind;
}

// The picked value set of one --where axis.
struct Filter {
  size_t axis = 0;
  bool categorical = false;
  std::vector<std::string> words;
  std::vector<double> numbers;

  bool keeps(const ResultsRow& row) const {
    const std::string& text = row.axes[axis];
    if (categorical) return std::find(words.begin(), words.end(), text) != words.end();
    std::optional<double> v = number(text);
    return v && std::find(numbers.begin(), numbers.end(), *v) != numbers.end();
  }
};

std::vector<std::string> distinct_values(const ResultsTable& table, size_t axis) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const ResultsRow& row : table.rows) {
    if (seen.insert(row.axes[axis]).second) out.push_back(row.axes[axis]);
  }
  return out;
}

std::vector<Filter> filters(const ResultsTable& table, const std::optional<Manifest>& manifest,
                            const std::vector<Where>& where) {
  std::map<size_t, Filter> by_axis;
  for (const Where& w : where) {
    size_t axis = column(table, "--where", w.axis, true);
    Filter& f = by_axis[axis];
    f.axis = axis;
    f.categorical = axis_kind(table, manifest, axis).categorical;
    std::vector<std::string> there = distinct_values(table, axis);
    const std::string given = "--where " + w.axis + "=" + w.value;
    if (f.categorical) {
      if (std::find(there.begin(), there.end(), w.value) == there.end()) {
        throw UsageError(given + ": no case has this value" + names::did_you_mean(w.value, there) +
                         " (values of " + w.axis + ": " + some_of(there) + ")");
      }
      f.words.push_back(w.value);
      continue;
    }
    std::optional<double> v = number(w.value);
    if (!v) {
      throw UsageError(given + ": " + w.axis + " is a numeric axis and '" + w.value +
                       "' is not a number");
    }
    bool found = false;
    for (const std::string& t : there) found = found || number(t) == v;
    if (!found) {
      throw UsageError(given + ": no case has this value (values of " + w.axis + ": " +
                       some_of(there) + ")");
    }
    f.numbers.push_back(*v);
  }
  std::vector<Filter> out;
  for (auto& [axis, f] : by_axis) out.push_back(std::move(f));
  return out;
}

// The axis as the picked rows place it; numbers in `bins` bins when there are more than twice
// as many.
PlacedAxis place_axis(const ResultsTable& table, const std::optional<Manifest>& manifest,
                      size_t axis, const std::vector<const ResultsRow*>& rows, size_t bins) {
  AxisKind kind = axis_kind(table, manifest, axis);
  PlacedAxis placed;
  placed.name = table.axis_names[axis];
  placed.categorical = kind.categorical;
  placed.log = kind.log;
  placed.listed = kind.listed;
  if (kind.categorical) {
    std::set<std::string> seen;
    for (const ResultsRow* row : rows) {
      if (seen.insert(row->axes[axis]).second) {
        placed.at.push_back(static_cast<double>(placed.written.size()));
        placed.written.push_back(row->axes[axis]);
      }
    }
    return placed;
  }
  std::map<double, std::string> values;  // the first spelling of each number
  for (const ResultsRow* row : rows) values.emplace(*number(row->axes[axis]), row->axes[axis]);
  if (values.size() <= 2 * bins) {
    for (const auto& [v, text] : values) {
      placed.at.push_back(v);
      placed.written.push_back(text);
    }
    return placed;
  }
  placed.binned = true;
  auto u = [&](double v) { return placed.log ? std::log10(v) : v; };
  auto back = [&](double v) { return placed.log ? std::pow(10.0, v) : v; };
  const double lo = u(values.begin()->first), hi = u(values.rbegin()->first);
  for (size_t i = 0; i <= bins; ++i) {
    // The ends exactly the smallest and largest value, so that both fall inside.
    double f = static_cast<double>(i) / static_cast<double>(bins);
    placed.edges.push_back(i == 0      ? values.begin()->first
                           : i == bins ? values.rbegin()->first
                                       : back(lo + (hi - lo) * f));
  }
  for (size_t i = 0; i < bins; ++i) {
    placed.at.push_back(back((u(placed.edges[i]) + u(placed.edges[i + 1])) / 2));
    placed.written.push_back("");
  }
  return placed;
}

size_t place_of(const PlacedAxis& axis, const std::string& text) {
  if (axis.categorical) return index_of(axis.written, text);
  double v = *number(text);
  if (axis.binned) {
    // The last bin holds its upper edge; every other holds its lower edge and what lies above.
    auto above = std::upper_bound(axis.edges.begin(), axis.edges.end(), v);
    size_t bin = static_cast<size_t>(above - axis.edges.begin());
    return std::clamp<size_t>(bin, 1, axis.at.size()) - 1;
  }
  return static_cast<size_t>(std::lower_bound(axis.at.begin(), axis.at.end(), v) - axis.at.begin());
}

// Where a case lies along the axis: its number, or its word's place.
double position_of(const PlacedAxis& axis, const std::string& text) {
  return axis.categorical ? static_cast<double>(index_of(axis.written, text)) : *number(text);
}

// A metric field: no value, a number, or yes / no (1 / 0, so that the mean is the share of
// yes).
std::optional<double> metric_value(const ResultsTable& table, const ResultsRow& row,
                                   size_t metric) {
  const std::string& text = row.metrics[metric];
  if (text.empty()) return std::nullopt;
  if (text == "yes") return 1.0;
  if (text == "no") return 0.0;
  std::optional<double> v = number(text);
  if (!v) {
    throw InputError(table.source + ":" + std::to_string(row.line) + ": metric '" +
                     table.metric_names[metric] + "' of case " + row.case_number + " is '" + text +
                     "', not a number");
  }
  return v;
}

double reduce(std::vector<double> values, Aggregate aggregate) {
  if (values.empty()) return kNaN;
  switch (aggregate) {
    case Aggregate::kMin:
      return *std::min_element(values.begin(), values.end());
    case Aggregate::kMax:
      return *std::max_element(values.begin(), values.end());
    case Aggregate::kMedian: {
      std::sort(values.begin(), values.end());
      size_t n = values.size();
      return n % 2 ? values[n / 2] : values[n / 2 - 1] / 2 + values[n / 2] / 2;
    }
    case Aggregate::kMean:
      break;
  }
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

Slice make_slice(const ResultsTable& table, const std::optional<Manifest>& manifest,
                 const Options& options) {
  if (manifest) check_manifest_fits(*manifest, table);
  const size_t x_axis = column(table, "--x", options.x, true);
  const bool has_y = options.y.has_value();
  const size_t y_axis = has_y ? column(table, "--y", *options.y, true) : 0;
  const size_t metric = column(table, "--metric", options.metric, false);
  if (table.rows.empty()) throw InputError(table.source + ": has a header but no rows");
  const std::vector<Filter> picked = filters(table, manifest, options.where);

  std::vector<const ResultsRow*> rows;
  for (const ResultsRow& row : table.rows) {
    bool keep = true;
    for (const Filter& f : picked) keep = keep && f.keeps(row);
    if (keep) rows.push_back(&row);
  }
  if (rows.empty()) {
    std::string all;
    for (const Where& w : options.where)
      all += (all.empty() ? "" : " and ") + w.axis + "=" + w.value;
    throw UsageError("no case of " + table.source + " has " + all);
  }

  Slice slice;
  slice.metric = options.metric;
  if (manifest) {
    for (const ManifestMetric& m : manifest->metrics) {
      if (m.name == options.metric) slice.unit = m.unit;
    }
  }
  slice.aggregate = options.aggregate;
  slice.where = options.where;
  slice.x = place_axis(table, manifest, x_axis, rows, options.bins);
  if (has_y) slice.y = place_axis(table, manifest, y_axis, rows, options.bins);

  std::map<std::pair<size_t, size_t>, Group> groups;
  for (const ResultsRow* row : rows) {
    size_t xi = place_of(slice.x, row->axes[x_axis]);
    size_t yi = has_y ? place_of(*slice.y, row->axes[y_axis]) : 0;
    Group& g = groups[{xi, yi}];
    g.x = xi;
    g.y = yi;
    ++g.cases;
    ++slice.cases;
    std::optional<double> v = metric_value(table, *row, metric);
    if (row->failed) {
      ++g.failed;
      ++slice.failed;
    } else if (!v) {
      ++g.without_value;
      ++slice.without_value;
    } else {
      g.values.push_back(*v);
      g.value_x.push_back(position_of(slice.x, row->axes[x_axis]));
    }
  }
  for (auto& [place, g] : groups) {
    g.value = reduce(g.values, options.aggregate);
    slice.most_in_a_group = std::max(slice.most_in_a_group, g.cases);
    slice.groups.push_back(std::move(g));
  }
  for (size_t a = 0; a < table.axis_names.size(); ++a) {
    if (a == x_axis || (has_y && a == y_axis)) continue;
    std::set<std::string> seen;
    for (const ResultsRow* row : rows) seen.insert(row->axes[a]);
    if (seen.size() > 1) slice.varying.push_back(table.axis_names[a]);
  }
  return slice;
}

}  // namespace sweep_plot
