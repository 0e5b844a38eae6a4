#include "pil/cycle_model.h"

namespace pil {

void CycleModel::begin_it_block(uint32_t address, unsigned length) {
  uint32_t end = address + 2;
  for (unsigned n = 0; n < length; n++) end += code_.at(end).size;
  it_next_ = address + 2;
  it_end_ = end;
}

unsigned CycleModel::skipped_slots(uint32_t from, uint32_t to) {
  if (from >= to) return 0;
  unsigned slots = 0;
  for (uint32_t at = from; at < to; at += code_.at(at).size) slots++;
  forget_neighbour();  // a skipped slot sits between the instructions around it
  return slots;
}

CycleModel::ItStep CycleModel::track_it_block(uint32_t address, const InstructionInfo& info) {
  if (address >= it_next_ && address < it_end_) {
    const unsigned skipped = skipped_slots(it_next_, address);
    it_next_ = address + info.size;
    if (it_next_ >= it_end_) it_end_ = 0;
    return {true, skipped};
  }
  const unsigned skipped = address == it_end_ ? skipped_slots(it_next_, it_end_) : 0;
  it_end_ = 0;  // left the block (at its end, or a debugger moved the PC)
  return {false, skipped};
}

}  // namespace pil
