#include "pil/tick_profile.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

namespace pil {

namespace {

// "Multiply_Matrix(double (*) [6], ...)" -> "Multiply_Matrix"; C names stay as they are.
std::string Display_Name(const std::string& symbol) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return symbol;
  std::string name = demangled;
  std::free(demangled);
  if (!name.empty() && name.back() == ')') {
    int depth = 0;
    for (size_t at = name.size(); at-- > 0;) {
      if (name[at] == ')') depth++;
      if (name[at] == '(' && --depth == 0) {
        name.resize(at);
        break;
      }
    }
  }
  return name;
}

}  // namespace

TickProfile::TickProfile(const ElfImage& image, uint32_t flash_end) {
  // The functions' extents; a size-0 symbol reaches to the next function's start.
  std::vector<const ElfSymbol*> functions;
  for (const ElfSymbol& symbol : image.symbols()) {
    if (symbol.type == SymbolType::Function && symbol.address() < flash_end) {
      functions.push_back(&symbol);
    }
  }
  std::sort(functions.begin(), functions.end(),
            [](const ElfSymbol* a, const ElfSymbol* b) { return a->address() < b->address(); });
  std::map<std::pair<uint32_t, uint32_t>, std::vector<std::string>> extents;  // start, end
  for (size_t n = 0; n < functions.size(); n++) {
    const uint32_t start = functions[n]->address();
    uint32_t end = start + functions[n]->size;
    if (functions[n]->size == 0) {
      end = flash_end;
      for (size_t next = n + 1; next < functions.size(); next++) {
        if (functions[next]->address() > start) {
          end = functions[next]->address();
          break;
        }
      }
    }
    extents[{start, std::min(end, flash_end)}].push_back(functions[n]->name);
  }

  FunctionCost none;
  none.name = "(no function)";
  total_.push_back(none);
  starts_.push_back(std::numeric_limits<uint32_t>::max());
  struct Extent {
    uint32_t start, end;
    unsigned row;
  };
  std::vector<Extent> order;
  uint32_t highest = 0;
  for (auto& [range, names] : extents) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    FunctionCost row;
    for (const std::string& name : names) {
      row.name += (row.name.empty() ? "" : " = ") + Display_Name(name);
    }
    order.push_back({range.first, range.second, static_cast<unsigned>(total_.size())});
    total_.push_back(row);
    starts_.push_back(range.first);
    highest = std::max(highest, range.second);
  }
  // Larger extents first, so that a symbol inside another one owns its bytes.
  std::stable_sort(order.begin(), order.end(), [](const Extent& a, const Extent& b) {
    return a.end - a.start > b.end - b.start;
  });
  index_.assign((highest + 1) / 2, 0);
  for (const Extent& extent : order) {
    for (uint32_t at = extent.start / 2; at < (extent.end + 1) / 2 && at < index_.size(); at++) {
      index_[at] = static_cast<uint16_t>(extent.row);
    }
  }
  current_ = worst_ = total_;
}

void TickProfile::end_tick(uint64_t cycles) {
  for (size_t n = 0; n < current_.size(); n++) {
    total_[n].calls += current_[n].calls;
    total_[n].instructions += current_[n].instructions;
    total_[n].cycles += current_[n].cycles;
  }
  if (ticks_ == 0 || cycles > worst_cycles_) {
    worst_ = current_;
    worst_cycles_ = cycles;
  }
  ticks_++;
  for (FunctionCost& row : current_) row.calls = row.instructions = row.cycles = 0;
}

void TickProfile::clear() {
  for (auto* table : {&current_, &total_, &worst_}) {
    for (FunctionCost& row : *table) row.calls = row.instructions = row.cycles = 0;
  }
  ticks_ = worst_cycles_ = 0;
}

}  // namespace pil
