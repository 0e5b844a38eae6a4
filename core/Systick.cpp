// Definitions and start values of the shared control state. The start values are constant
// initialisers: they are in the image's data section and in place when main begins, with no
// code run to put them there.
#include "core/Systick.h"

volatile uint8_t Controller = 0;
volatile uint8_t Velocity_Position = 0;
volatile uint8_t Forgetting_Type = 1;
volatile uint8_t Velocity_Model = 1;
volatile uint8_t Position_Model = 1;

int32_t Set_Frequency = 0;
int32_t Set_Position = 0;
int32_t Frequency = 0;
int32_t Position = 0;
double Error_value = 0.0;

int32_t pre_Set_Frequency = 0;
int32_t pre_Frequency = 0;
int32_t pre_pre_Frequency = 0;
int32_t pre_Set_Position = 0;
int32_t pre_pre_Set_Position = 0;
int32_t pre_Position = 0;
int32_t pre_pre_Position = 0;
int32_t pre_pre_pre_Position = 0;
double pre_out = 0.0;
double pre_pre_out = 0.0;
double pre_pre_pre_out = 0.0;
double pre_Error_value = 0.0;

double out = 0.0;
double out_temp = 0.0;
double out_real = 0.0;
uint32_t out_int = 0;

double P_part = 0.0;
double I_part = 0.0;
double D_part = 0.0;

double r1 = 0.0;
double r2 = 0.0;
double s0 = 0.0;
double s1 = 0.0;
double s2 = 0.0;
double t0 = 0.0;
double t1 = 0.0;
