// The control state of motorctl: every variable the control steps share, at global scope with
// its plain name and exact width, so that a debugger on the board finds and changes it by name.
#pragma once

#include <cstdint>

// Settings, written only by the operator. Volatile: every test reads memory again.
extern volatile uint8_t Controller;         // 1: adaptive RST control, else PID
extern volatile uint8_t Velocity_Position;  // 1: position loop, else velocity loop
extern volatile uint8_t Forgetting_Type;    // 1: variable forgetting factor, else constant
extern volatile uint8_t Velocity_Model;     // 1 fast, 2 slow reference model, else no design
extern volatile uint8_t Position_Model;     // 1 fast, 2 slow reference model, else no design

// Setpoints, measurements and error.
extern int32_t Set_Frequency;  // velocity setpoint, edges per second
extern int32_t Set_Position;   // position setpoint, edges
extern int32_t Frequency;      // measured velocity, signed by direction
extern int32_t Position;       // measured position, edges from the start-up position
extern double Error_value;     // setpoint minus measurement of the last step that formed one

// Signal histories: one, two and three adaptive ticks back.
extern int32_t pre_Set_Frequency;
extern int32_t pre_Frequency;
extern int32_t pre_pre_Frequency;
extern int32_t pre_Set_Position;
extern int32_t pre_pre_Set_Position;
extern int32_t pre_Position;
extern int32_t pre_pre_Position;
extern int32_t pre_pre_pre_Position;
extern double pre_out;
extern double pre_pre_out;
extern double pre_pre_pre_out;
extern double pre_Error_value;

// Motor command.
extern double out;        // limited signed command, -999.0 .. 999.0, between steps
extern double out_temp;   // the limited signed command across the output stage's sign flip
extern double out_real;   // command of the last adaptive step before limiting
extern uint32_t out_int;  // PWM compare value last written, 0 .. 999

// PID parts.
extern double P_part;
extern double I_part;
extern double D_part;

// RST coefficients: R = 1 + r1 q^-1 + r2 q^-2, S = s0 + s1 q^-1 + s2 q^-2, T = t0 + t1 q^-1.
extern double r1;
extern double r2;
extern double s0;
extern double s1;
extern double s2;
extern double t0;
extern double t1;
