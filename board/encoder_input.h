// Quadrature encoder on QEI1 (PC5 phase A, PC6 phase B): position in edges from start-up,
// velocity in edges per one-second period, signed by the last direction of motion.
#pragma once

#include <cstdint>

// Start-up: both phases' edges counted, maximum 0xFFFFFFFF, position 0, one-second period.
void Config_QEI();

// The edge count of the last completed velocity period times the direction (velocity read
// first, then direction), as a wrapping 32-bit product.
int32_t Encoder_Velocity();
// The 32-bit position counter taken as a signed count.
int32_t Encoder_Position();
