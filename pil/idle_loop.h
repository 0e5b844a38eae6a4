// Where a firmware's background loop closes. main ends in `for (;;) { ... }`: with an empty body
// that is `b .`, with a body (the period copy in tickblink) a jump back to its start. So the
// loop is main's branch-to-self if it has one, else its last unconditional branch backwards
// inside main (code the compiler moved behind the loop may jump back too, but not after the
// loop's own back edge when the loop has a body). Reaching it means start-up is over, as the
// host build's idle point does.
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
