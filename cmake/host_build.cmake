# Host build: the same firmware sources on the virtual chip, the simulated bench, the PC tools and
# the tests.
find_package(Threads REQUIRED)
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# Firmware code is compiled as on the chip (no exceptions, no RTTI) but keeps unwind tables, so
# that the virtual chip can report a bus fault or the idle loop from underneath it.
set(FIRMWARE_CXX_FLAGS -fno-exceptions -fno-rtti -funwind-tables -Wconversion
    -Wno-sign-conversion)

# Where the target preset writes the images; the image tests read them from there.
set(MOTORCTL_TARGET_DIR "${CMAKE_SOURCE_DIR}/build/target" CACHE PATH
    "Build folder of the target preset")

# Every tool answers --version with the project's version.
add_compile_definitions(BENCH_VERSION="${PROJECT_VERSION}")

add_subdirectory(sim/chip)

# The firmware's layers, each compiled with its own include rules (cmake/firmware_layers.cmake).
# Each main becomes NAME_main so that a host program can run it.
set(FIRMWARE_DEFINITIONS)
set_source_files_properties(${MOTORCTL_MAIN} PROPERTIES COMPILE_DEFINITIONS main=motorctl_main)
set_source_files_properties(${TICKBLINK_MAIN} PROPERTIES COMPILE_DEFINITIONS main=tickblink_main)
include(cmake/firmware_layers.cmake)
# The start values of an image's variables, taken through its table: board code both images share.
add_firmware_layer(layer_board_state_table VIEW board SOURCES board/state_table_start_values.cpp)

# Register-level driver operations, bound to the virtual chip (for its register bus alone: the
# drivers see no simulator header). Programs and tests that link these libraries include from the
# repository root.
add_library(tm4c123_drivers STATIC $<TARGET_OBJECTS:layer_tm4c123_drivers>)
target_include_directories(tm4c123_drivers INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(tm4c123_drivers PUBLIC virtual_chip)

# The control firmware, with its table of globals for the bench.
add_library(motorctl_firmware STATIC ${MOTORCTL_CONTROL_OBJECTS}
            $<TARGET_OBJECTS:layer_board_state_table>)
target_include_directories(motorctl_firmware INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(motorctl_firmware PUBLIC tm4c123_drivers)

add_library(tickblink_firmware STATIC $<TARGET_OBJECTS:layer_demo>
            $<TARGET_OBJECTS:layer_board_state_table>)
target_include_directories(tickblink_firmware INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(tickblink_firmware PUBLIC tm4c123_drivers)

# Further rooms of the toolkit, each with its own CMakeLists.txt.
# The PC tools come before the bench, which offers the live view only where tools/live is built.
foreach(room common sim/input sim/plant tools sim/bench sim/sweep pil tests)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${room}/CMakeLists.txt)
    add_subdirectory(${room})
  endif()
endforeach()

# The programs a person runs land together in build/host/bin, and `cmake --install build/host
# --prefix DIR` puts them in DIR/bin, with the images the target preset built in
# DIR/share/motorctl, where the installed motorctl-pil and tickblink-pil find them.
include(GNUInstallDirs)
foreach(tool motorctl-sim tickblink-sim motorctl-pil tickblink-pil motorctl-telemetry)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    install(TARGETS ${tool})
  endif()
endforeach()
set(installed_images)
foreach(image motorctl tickblink)
  list(APPEND installed_images ${MOTORCTL_TARGET_DIR}/${image}.elf ${MOTORCTL_TARGET_DIR}/${image}.bin)
endforeach()
# Without the images (no cross compiler, say) the programs still install; the emulator's two then
# need --elf, and the install says so.
install(CODE "
  set(missing)
  foreach(image ${installed_images})
    if(NOT EXISTS \${image})
      list(APPEND missing \${image})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing \" \" missing)
    message(WARNING \"not installed, not built: \${missing}; build the images \"
                    \"(cmake --preset target && cmake --build --preset target) and install again, \"
                    \"or give motorctl-pil and tickblink-pil --elf IMAGE\")
  endif()")
install(FILES ${installed_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/motorctl OPTIONAL)
