#include "sim/sweep/sweep_merge.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "sim/bench/cli/bench_cli.h"
#include "sim/input/quoted_text.h"
#include "sim/sweep/results_dir.h"
#include "sim/sweep/sweep_summary.h"

namespace sim::sweep {
namespace {

// The rows of a shard's results.csv, checked against its manifest.
std::map<uint64_t, std::string> Read_Shard_Rows(const std::string& dir, const Manifest& m) {
  const std::string path = (std::filesystem::path(dir) / "results.csv").string();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ResultsError(dir +
                       ": the shard has not finished (no results.csv): resume it with "
                       "sweep --resume " +
                       dir);
  }
  std::map<uint64_t, std::string> rows;
  std::string line;
  if (!std::getline(in, line) || line != m.header) {
    throw ResultsError(path + ": its header is not its sweep's");
  }
  while (std::getline(in, line)) {
    const uint64_t k = Row_Case(line);
    if (k >= m.cases || !m.in_shard(k)) {
      throw ResultsError(path + ": case " + std::to_string(k) + " is not one of shard " +
                         std::to_string(m.shard) + "/" + std::to_string(m.shards));
    }
    rows.emplace(k, line);
  }
  return rows;
}

}  // namespace

int Merge_Main(const std::vector<std::string>& args, std::string_view program) {
  std::string out;
  std::vector<std::string> shards;
  names::OptionArgs options(args);
  while (options.next()) {
    if (options.option() == "--out") {
      out = options.file("DIR");
    } else if (options.option().starts_with("-")) {
      throw sim::bench::UsageError("unknown option " + sim::input::Quoted(options.option()) +
                                   " for sweep-merge" +
                                   names::did_you_mean(options.option(), {"--out"}));
    } else {
      shards.push_back(options.arg());
    }
  }
  if (out.empty()) throw sim::bench::UsageError("sweep-merge needs --out DIR");
  if (shards.empty()) throw sim::bench::UsageError("sweep-merge needs the shards' folders");

  std::optional<Manifest> first;
  std::string first_dir;
  std::map<uint64_t, std::pair<std::string, std::string>> rows;  // case -> row, its shard
  try {
    for (const std::string& dir : shards) {
      const Manifest m = ResultsDir::Read_Manifest(dir);
      if (!first) {
        first = m;
        first_dir = dir;
      } else if (m.hash != first->hash || m.header != first->header || m.cases != first->cases) {
        throw ResultsError(dir + " is a shard of another sweep than " + first_dir + " (spec hash " +
                           m.hash + ", not " + first->hash + ")");
      }
      for (auto& [k, row] : Read_Shard_Rows(dir, m)) {
        const auto [at, added] = rows.emplace(k, std::pair{row, dir});
        if (!added) {
          throw ResultsError("case " + std::to_string(k) + " is in " + at->second.second +
                             " and in " + dir + ": a case must be in one shard only");
        }
      }
    }
    if (rows.size() != first->cases) {
      std::string missing;
      uint64_t count = 0;
      for (uint64_t k = 0; k < first->cases; k++) {
        if (rows.count(k)) continue;
        if (count++ < 5) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
      }
      throw ResultsError("the shards hold " + std::to_string(rows.size()) + " of " +
                         std::to_string(first->cases) + " cases; missing: " + missing +
                         (count > 5 ? " and " + std::to_string(count - 5) + " more" : ""));
    }
  } catch (const ResultsError& e) {
    std::fprintf(stderr, "%s: sweep-merge: %s\n", std::string(program).c_str(), e.what());
    return 1;
  }

  Manifest merged = *first;
  merged.shard = 0;
  merged.shards = 1;
  std::map<uint64_t, std::string> plain;
  uint64_t failed = 0;
  for (auto& [k, entry] : rows) {
    if (Row_Failed(merged.axes.size(), entry.first)) failed++;
    plain.emplace(k, std::move(entry.first));
  }
  try {
    ResultsDir results = ResultsDir::Create(out, merged);
    for (const auto& [k, row] : plain) results.add(k, row);
    results.sync();
    const std::string written = results.write_results();
    std::fprintf(stderr, "sweep %s: %llu cases from %zu shards, %llu failed\n  results: %s\n",
                 merged.name.c_str(), static_cast<unsigned long long>(plain.size()), shards.size(),
                 static_cast<unsigned long long>(failed), written.c_str());
  } catch (const ResultsError& e) {
    throw sim::bench::UsageError(e.what());
  }
  return failed ? 1 : 0;
}

}  // namespace sim::sweep
