// The control laws, each one sampling step, called from the tick.
#pragma once

// PID in incremental form; each reads the encoder, drives the motor and sends the line.
void PID_Velocity();
void PID_Position();

// RST coefficient design from the current estimate (model-reference pole placement).
void Model_Velocity();
void Model_Position();

// Adaptive step, control half: design, measurement, RST law, output stage.
void MRC_Design();
