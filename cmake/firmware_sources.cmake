# Source lists of the two firmware images by layer (cmake/firmware_layers.cmake makes a library of
# each), shared by the target and the host build. Within a layer the sources keep the order the
# images link them in.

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
# Only the chip has a reset path: both images share it.
if(CMAKE_CROSSCOMPILING)
  set(TM4C123_LAYER_SOURCES board/tm4c123/reset_path.cpp ${DRIVER_SOURCES})
else()
  set(TM4C123_LAYER_SOURCES ${DRIVER_SOURCES})
endif()

# The chip's double-precision run-time helpers (ours, in place of the toolchain's): both images
# link them, the host build keeps the PC's hardware doubles.
set(SOFT_DOUBLE_SOURCES
  board/soft_double/aeabi_double.S
  board/soft_double/aeabi_compare_convert.S
  board/soft_double/soft_double.cpp
  board/soft_double/matrix_product.S
  board/soft_double/divide_elements.S
  board/soft_double/element_wise.S
)

# The control firmware, layer by layer.
set(BOARD_SOURCES board/drive_output.cpp board/encoder_input.cpp board/telemetry.cpp)
set(MATRIX_SOURCES matrix/matrix.cpp)
if(NOT CMAKE_CROSSCOMPILING)
  # The matrix code's multiply-add, division and element-wise kernels: on the chip routines beside the double
  # routines (SOFT_DOUBLE_SOURCES), on the PC the plain loops.
  list(APPEND MATRIX_SOURCES matrix/matrix_product.cpp matrix/divide_elements.cpp
       matrix/element_wise.cpp)
endif()
set(CONTROL_STATE_SOURCES core/Systick.cpp)
set(ESTIMATION_SOURCES estimation/initial_conditions.cpp estimation/estimator.cpp)
set(CONTROL_SOURCES
  control/pid_velocity.cpp
  control/pid_position.cpp
  control/coefficient_design.cpp
  control/rst_control.cpp
  control/output_stage.cpp
  control/telemetry_report.cpp
)
set(CORE_SOURCES core/sampling_tick.cpp core/fault_handlers.cpp)
set(MOTORCTL_MAIN core/motorctl_main.cpp)
set(MOTORCTL_START_SOURCES ${MOTORCTL_MAIN})
set(TICKBLINK_MAIN demo/tickblink_main.cpp)
set(DEMO_SOURCES demo/tickblink_handlers.cpp ${TICKBLINK_MAIN})
if(CMAKE_CROSSCOMPILING)
  # Each image's vector table, on the chip alone.
  list(APPEND MOTORCTL_START_SOURCES core/startup_ccs.cpp)
  list(APPEND DEMO_SOURCES demo/tickblink_startup.cpp)
else()
  # Each image's table of its globals, for the bench (host programs only).
  list(APPEND CORE_SOURCES core/motorctl_state_table.cpp)
  list(APPEND DEMO_SOURCES demo/tickblink_state_table.cpp)
endif()
