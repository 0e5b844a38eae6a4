// libFuzzer target of the bench console's commands: any bytes, cut into lines as the console
// cuts them, each carried out on a variable table with memory behind it. Every reply is one
// line without control bytes, an error stays short and printable, pause and resume say what they
// did, and a value set is the value read back.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "sim/bench/cli/console_commands.h"
#include "tests/bench/bench_fuzz_machine.h"
#include "tests/fuzz_support/fuzz_checks.h"

namespace {

// The variable table with every element's bits kept in a map (all zero to start).
class VariableMemory : public bench_fuzz::VariableTable {
 public:
  uint64_t read_raw(const sim::bench::VarInfo& var, unsigned index) override {
    const auto found = bits_.find({&var, index});
    return found == bits_.end() ? 0 : found->second;
  }
  void write_raw(const sim::bench::VarInfo& var, unsigned index, uint64_t bits) override {
    bits_[{&var, index}] = bits;
  }

 private:
  std::map<std::pair<const sim::bench::VarInfo*, unsigned>, uint64_t> bits_;
};

void Check_Reply(std::string_view reply, std::string_view line) {
  if (reply.starts_with("error: ")) return fuzz_support::Check_Message(reply, "");
  for (const char c : reply) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) fuzz_support::Broken("a reply holds a control byte", reply);
  }
  // The list of names and a whole array (P = [[...]]) are the replies longer than what was asked.
  const bool long_by_nature = reply.starts_with("variables: ") || reply.find(" = [") != reply.npos;
  if (reply.size() > line.size() + 200 && !long_by_nature) {
    fuzz_support::Broken("a reply longer than asked", reply);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VariableMemory machine;
  sim::bench::ConsoleCommands commands;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  uint64_t tick = 1;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const bool was_paused = commands.paused();
    const std::string reply = commands.execute(machine, line, tick, static_cast<int>(tick % 3));
    Check_Reply(reply, line);
    if (reply.starts_with("paused") && (was_paused || !commands.paused())) {
      fuzz_support::Broken("paused, but the state says otherwise", reply);
    }
    if (reply.starts_with("resumed") && (!was_paused || commands.paused())) {
      fuzz_support::Broken("resumed, but the state says otherwise", reply);
    }
    if (reply.starts_with("ok: ")) {
      // "ok: NAME=VALUE before tick N": the element now reads back what a get says of it.
      const std::string_view text = std::string_view(reply).substr(4);
      const std::string name(text.substr(0, text.find('=')));
      const std::string got = commands.execute(machine, "get " + name, tick);
      if (!got.starts_with(name + " = ")) fuzz_support::Broken("a set name cannot be read", got);
      const std::string again =
          commands.execute(machine, "set " + name + "=" + got.substr(name.size() + 3), tick);
      if (!again.starts_with("ok: ")) {
        fuzz_support::Broken("a value read back is refused when set again", again);
      }
      if (commands.execute(machine, "get " + name, tick) != got) {
        fuzz_support::Broken("a value read back changes when set again", got);
      }
    }
    for (const auto& change : commands.changes(machine, tick)) Check_Reply(change.line, "");
    tick++;
  }
  return 0;
}
