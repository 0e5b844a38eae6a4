# The two firmware images for the chip: .elf, .bin, .map, memory use per region and the
# per-function stack use (.su files beside the objects).

# A configure that ran before the cross compiler was installed leaves the build type's flags
# (-Os for MinSizeRel) empty in the cache, and CMake never fills them in again: every later build
# of the images would come out unoptimised, without a word. Such a cache is refused.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(build_type MATCHES "^(DEBUG|RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  foreach(lang C CXX ASM)
    if("${CMAKE_${lang}_FLAGS_${build_type}}" STREQUAL "")
      message(FATAL_ERROR
        "CMAKE_${lang}_FLAGS_${build_type} is empty in ${CMAKE_BINARY_DIR}/CMakeCache.txt, as a "
        "configure that ran before the cross compiler was found leaves it; the images would be "
        "built without the ${CMAKE_BUILD_TYPE} optimisation. Remove ${CMAKE_BINARY_DIR} and "
        "configure again.")
    endif()
  endforeach()
endif()

# -g: debug information for gdb on the board and in the emulator; it never reaches the flash image.
set(FIRMWARE_CXX_FLAGS -g -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit
    -fstack-usage -Wconversion -Wno-sign-conversion)
set(LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/tm4c123gh6pm.ld)

function(add_firmware_image name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX ".elf")
  target_compile_definitions(${name} PRIVATE MOTORCTL_TARGET=1)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_FLAGS}>)
  target_link_options(${name} PRIVATE -T${LINKER_SCRIPT} -Wl,-Map=${name}.map
                      -Wl,--print-memory-usage --specs=nano.specs --specs=nosys.specs)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${LINKER_SCRIPT})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${name}.bin
    COMMAND ${CMAKE_SIZE} $<TARGET_FILE:${name}>
    BYPRODUCTS ${name}.bin ${name}.map
    COMMENT "Writing ${name}.bin")
endfunction()

# The matrix loops run in every adaptive tick around the double helpers' calls: at -O2 their
# counters and pointers stay in registers instead of being spilled and reloaded around each call.
set_source_files_properties(matrix/matrix.cpp PROPERTIES COMPILE_OPTIONS -O2)

# The firmware's layers, each compiled once with its own include rules.
set(FIRMWARE_DEFINITIONS MOTORCTL_TARGET=1)
include(cmake/firmware_layers.cmake)

# Our double routines, compiled once and linked into every image; board code, they see the board's
# headers alone.
add_library(soft_double OBJECT ${SOFT_DOUBLE_SOURCES})
target_include_directories(soft_double PRIVATE ${LAYER_VIEWS}/board)
target_compile_options(soft_double PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_FLAGS}>)

# The double routines first, then the layers: the order the images have always linked them in,
# which places their code in flash.
add_firmware_image(motorctl $<TARGET_OBJECTS:soft_double> ${MOTORCTL_CONTROL_OBJECTS}
                   $<TARGET_OBJECTS:layer_tm4c123_drivers>)
add_firmware_image(tickblink $<TARGET_OBJECTS:soft_double> $<TARGET_OBJECTS:layer_demo>
                   $<TARGET_OBJECTS:layer_tm4c123_drivers>)
# Made of the layers' objects alone: linked as the C++ programs they are.
set_target_properties(motorctl tickblink PROPERTIES LINKER_LANGUAGE CXX)

# Test images for the emulator's check of the double routines: ours, and the toolchain's for
# comparison (the only image that links libgcc's).
set(DOUBLE_PROBE ${CMAKE_SOURCE_DIR}/tests/soft_double/probe/double_probe.S)
add_firmware_image(double_probe ${DOUBLE_PROBE} $<TARGET_OBJECTS:soft_double>)
add_firmware_image(double_probe_libgcc ${DOUBLE_PROBE})
foreach(probe double_probe double_probe_libgcc)
  # Nothing refers to the probe's entry points: they are roots of their own.
  target_link_options(${probe} PRIVATE -Wl,--undefined=probe_routines,--undefined=probe_call
                      -Wl,--undefined=probe_batch)
endforeach()
