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

# Register-level driver operations, bound to the virtual chip.
add_library(tm4c123_drivers STATIC ${DRIVER_SOURCES})
target_include_directories(tm4c123_drivers PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(tm4c123_drivers PRIVATE ${FIRMWARE_CXX_FLAGS})
target_link_libraries(tm4c123_drivers PUBLIC virtual_chip)

# Each image's table of its globals, for the bench: the image's own entries and the shared
# start-value capture.
set(MOTORCTL_STATE_TABLE core/motorctl_state_table.cpp board/state_table_start_values.cpp)
set(TICKBLINK_STATE_TABLE demo/tickblink_state_table.cpp board/state_table_start_values.cpp)

# The control firmware; its main becomes motorctl_main so that a host program can run it.
add_library(motorctl_firmware STATIC ${MOTORCTL_SOURCES} ${MOTORCTL_HOST_SOURCES} ${MOTORCTL_MAIN}
            ${MOTORCTL_STATE_TABLE})
target_include_directories(motorctl_firmware PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(motorctl_firmware PRIVATE ${FIRMWARE_CXX_FLAGS})
set_source_files_properties(${MOTORCTL_MAIN} PROPERTIES COMPILE_DEFINITIONS main=motorctl_main)
target_link_libraries(motorctl_firmware PUBLIC tm4c123_drivers)

add_library(tickblink_firmware STATIC ${TICKBLINK_SOURCES} ${TICKBLINK_MAIN} ${TICKBLINK_STATE_TABLE})
target_include_directories(tickblink_firmware PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(tickblink_firmware PRIVATE ${FIRMWARE_CXX_FLAGS})
set_source_files_properties(${TICKBLINK_MAIN} PROPERTIES COMPILE_DEFINITIONS main=tickblink_main)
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
