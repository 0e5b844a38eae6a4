# The firmware's layers, each an object library of its own that sees only its own folder's
# headers and those of the layers it links, so an include that reaches past them (control code
# into sim/, the board into the control state, the estimator into the control laws) fails the
# build. Bottom up, the order tests/rooms encodes:
#
#   board      the driver operations for the chip (layer_tm4c123_drivers) and the board's lines,
#              compare value and encoder (layer_board); board/ headers only
#   matrix     the matrix routines; matrix/ only
#   control state  core/Systick.h and its definitions (layer_control_state)
#   estimation the estimator; on matrix and the control state
#   control    the control laws, output stage and telemetry report; on the board, estimation,
#              matrix and the control state
#   core       the tick and the fault handlers (layer_core), start-up (layer_motorctl_start); on
#              everything below
#   demo       tickblink; on the board alone
#
# A layer does not see the repository root: it includes through a folder of links in the build
# tree that holds its own folder (or, for the control state, the one header) and nothing else.
# The build that includes this file sets FIRMWARE_CXX_FLAGS and FIRMWARE_DEFINITIONS first, and
# gathers the layers' objects into its images or libraries in the order it links them.

set(LAYER_VIEWS ${CMAKE_BINARY_DIR}/layer_views)

# layer_view(NAME PATH...): a folder of links, LAYER_VIEWS/NAME, through which PATH (a folder or
# a header, relative to the repository root) is reached by its usual name.
function(layer_view name)
  set(view ${LAYER_VIEWS}/${name})
  foreach(path ${ARGN})
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
endfunction()

# add_firmware_layer(NAME VIEW VIEW_NAME [SOURCES file...] [ON layer...]): the layer's object
# library, compiled as firmware, seeing its view and, through ON, what the layers below it see.
function(add_firmware_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "VIEW" "SOURCES;ON")
  add_library(${name} OBJECT ${LAYER_SOURCES})
  target_include_directories(${name} PUBLIC ${LAYER_VIEWS}/${LAYER_VIEW})
  target_compile_definitions(${name} PRIVATE ${FIRMWARE_DEFINITIONS})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_FLAGS}>)
  target_link_libraries(${name} PUBLIC ${LAYER_ON})
endfunction()

layer_view(board board)
layer_view(matrix matrix)
layer_view(control_state core/Systick.h)
layer_view(estimation estimation)
layer_view(control control)
layer_view(core core)
layer_view(demo demo)

add_firmware_layer(layer_tm4c123_drivers VIEW board SOURCES ${TM4C123_LAYER_SOURCES})
add_firmware_layer(layer_board VIEW board SOURCES ${BOARD_SOURCES} ON layer_tm4c123_drivers)
add_firmware_layer(layer_matrix VIEW matrix SOURCES ${MATRIX_SOURCES})
add_firmware_layer(layer_control_state VIEW control_state SOURCES ${CONTROL_STATE_SOURCES})
add_firmware_layer(layer_estimation VIEW estimation SOURCES ${ESTIMATION_SOURCES}
                   ON layer_matrix layer_control_state)
add_firmware_layer(layer_control VIEW control SOURCES ${CONTROL_SOURCES}
                   ON layer_board layer_estimation)
add_firmware_layer(layer_core VIEW core SOURCES ${CORE_SOURCES} ON layer_control)
add_firmware_layer(layer_motorctl_start VIEW core SOURCES ${MOTORCTL_START_SOURCES} ON layer_core)
add_firmware_layer(layer_demo VIEW demo SOURCES ${DEMO_SOURCES} ON layer_tm4c123_drivers)

# motorctl's objects in the order its image has always linked them (the order places the code
# in flash): the control state, the tick, the board, matrix, estimation, control, start-up; then
# the driver operations, which tickblink shares.
set(MOTORCTL_CONTROL_LAYERS layer_control_state layer_core layer_board layer_matrix
    layer_estimation layer_control layer_motorctl_start)
set(MOTORCTL_CONTROL_OBJECTS)
foreach(layer ${MOTORCTL_CONTROL_LAYERS})
  list(APPEND MOTORCTL_CONTROL_OBJECTS $<TARGET_OBJECTS:${layer}>)
endforeach()
