// Where a firmware's background loop closes. main ends in `for (;;) { ... }`: with an empty body
// that is `b .`, with a body (the period copy in tickblink) a jump back to its start. So the
// loop is main's branch-to-self if it has one, else its last unconditional branch backwards
// inside main. Reaching it means start-up is over, as the host build's idle point does. The rule
// fits both images; main's other backward jumps (motorctl's else-branch of the start-up test sits
// behind its `b .`) are why a branch-to-self wins, and a loop with a body that had such code
// behind it would need a better rule.
#pragma once

#include <cstdint>
#include <optional>

#include "pil/elf_image.h"

namespace pil {

// The address of that branch, or empty when the function has none. Code is read from the
// image's loadable segments and decoded from the function's start up to the first data mapping
// symbol ($d, a literal pool) or its end.
std::optional<uint32_t> Find_Loop_Back_Edge(const ElfImage& image, const ElfSymbol& function);

}  // namespace pil
