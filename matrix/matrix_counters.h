// The matrix routines' shared working variables: the loop counters and the running sum of a
// product. They live in RAM under these names so that the debugger and the bench's state table
// show them; nothing but the matrix routines writes them, and only the state table (and the
// matrix code's own tests) reads them, so only those include this header.
#pragma once

#include <cstdint>

// i counts the outer loop (the rows of the result), j the next one (its columns), k the terms
// of a product's entry. Temp_mul is 0.0 between calls. Not re-entrant; the tick is their only
// caller.
extern uint32_t i;
extern uint32_t j;
extern uint32_t k;
extern double Temp_mul;
