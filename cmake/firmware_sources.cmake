# Source lists of the two firmware images, shared by the target and the host build.

# Register-level driver operations for the TM4C123, used by both images.
set(DRIVER_SOURCES
  board/tm4c123/sysctl.cpp
  board/tm4c123/gpio.cpp
  board/tm4c123/timer.cpp
  board/tm4c123/qei.cpp
  board/tm4c123/uart.cpp
  board/tm4c123/interrupt.cpp
  board/tm4c123/systick.cpp
  board/tm4c123/uart_console.cpp
)

# The chip's double-precision run-time helpers (ours, in place of the toolchain's): both images
# link them, the host build keeps the PC's hardware doubles.
set(SOFT_DOUBLE_SOURCES
  board/tm4c123/soft_double/aeabi_double.S
  board/tm4c123/soft_double/aeabi_compare_convert.S
  board/tm4c123/soft_double/soft_double.cpp
  board/tm4c123/soft_double/matrix_product.S
  board/tm4c123/soft_double/divide_elements.S
  board/tm4c123/soft_double/element_wise.S
)

# The control firmware without its entry point and vector table.
set(MOTORCTL_SOURCES
  core/Systick.cpp
  core/sampling_tick.cpp
  core/fault_handlers.cpp
  board/drive_output.cpp
  board/encoder_input.cpp
  board/telemetry.cpp
  matrix/matrix.cpp
  estimation/initial_conditions.cpp
  estimation/estimator.cpp
  control/pid_velocity.cpp
  control/pid_position.cpp
  control/coefficient_design.cpp
  control/rst_control.cpp
  control/output_stage.cpp
  control/telemetry_report.cpp
)
set(MOTORCTL_MAIN core/motorctl_main.cpp)
# The matrix code's multiply-add, division and element-wise kernels: on the chip routines beside
# the double routines (SOFT_DOUBLE_SOURCES), on the PC the plain loops.
set(MOTORCTL_HOST_SOURCES matrix/matrix_product.cpp matrix/divide_elements.cpp
    matrix/element_wise.cpp)

set(TICKBLINK_SOURCES demo/tickblink_handlers.cpp)
set(TICKBLINK_MAIN demo/tickblink_main.cpp)

# Only the chip has a vector table and a reset path: each image its own table, both the one
# reset path.
set(MOTORCTL_TARGET_SOURCES core/startup_ccs.cpp board/tm4c123/reset_path.cpp)
set(TICKBLINK_TARGET_SOURCES demo/tickblink_startup.cpp board/tm4c123/reset_path.cpp)
