# libFuzzer targets of the parsers a user feeds. Each is built by clang++ with
# -fsanitize=fuzzer,address,undefined in a command of its own, so the main build keeps its
# compiler, and runs as a test for a bounded number of inputs from its seed corpus. Without
# clang's fuzzing runtime each test reports itself skipped (exit 77).
include_guard(GLOBAL)

# The sanitizer build turns them off: the host build already builds and runs them, with the same
# sanitizers.
option(BENCH_FUZZ "Build and run the parsers' fuzz targets" ON)

# The probe's answer is kept in the cache: the guard above runs this part once, and the folders
# that include the file later must see it too.
set(BENCH_FUZZ_OK FALSE CACHE INTERNAL "clang++ builds libFuzzer targets")
if(BENCH_FUZZ)
  find_program(BENCH_FUZZ_CXX NAMES clang++ clang++-14 clang++-15 clang++-16)
endif()
if(BENCH_FUZZ_CXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe}
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${BENCH_FUZZ_CXX} -std=c++20 -fsanitize=fuzzer,address,undefined ${probe}
            -o ${probe}.out
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(BENCH_FUZZ_OK TRUE CACHE INTERNAL "clang++ builds libFuzzer targets")
  endif()
endif()

# add_fuzz_target(NAME TEST test_name SOURCES a.cpp ... [DEPENDS files...] [CORPUS dir]
#                 [SEEDS files...] [DICT file] [RUNS n] [SECONDS n] [MAX_LEN n] [SKIP_NOTE text])
# A run stops after RUNS inputs or SECONDS seconds (default 10), whichever comes first, so CI
# spends a known time on each. SEEDS are built files (test images) added to the seed corpus
# when they exist.
# Sources are relative to the calling folder or absolute. The binary is fuzz/NAME in the
# calling folder's build folder (never the target's own name: Ninja refuses a file and a target
# of one path).
function(add_fuzz_target name)
  if(NOT BENCH_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "TEST;CORPUS;DICT;RUNS;SECONDS;MAX_LEN;SKIP_NOTE" "SOURCES;DEPENDS;SEEDS"
                        ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT BENCH_FUZZ_OK)
    add_test(NAME ${F_TEST}
      COMMAND sh -c "echo 'SKIPPED: clang++ with libFuzzer (-fsanitize=fuzzer) not found. ${F_SKIP_NOTE}'; exit 77")
    set_tests_properties(${F_TEST} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  set(sources)
  foreach(source ${F_SOURCES})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${absolute})
  endforeach()
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
    COMMAND ${BENCH_FUZZ_CXX} -std=c++20 -O1 -g -Wall -Wextra -Werror -ffp-contract=off
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -I${CMAKE_SOURCE_DIR} ${sources} -o ${binary}
    DEPENDS ${sources} ${F_DEPENDS}
    COMMENT "Building the fuzz target ${name} with ${BENCH_FUZZ_CXX}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${binary})
  # The run works on a copy of the seeds, so what it adds never lands in the source tree; an input
  # that breaks the parser is saved next to the binary as NAME_crash-....
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name}_corpus)
  set(seed_copy "")
  if(F_CORPUS)
    get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(seed_copy "cp -R '${corpus}/.' '${work}/' && ")
  endif()
  foreach(seed ${F_SEEDS})
    string(APPEND seed_copy "{ [ ! -f '${seed}' ] || cp '${seed}' '${work}/'; } && ")
  endforeach()
  set(dict "")
  if(F_DICT)
    get_filename_component(dict_file ${F_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(dict "-dict=${dict_file}")
  endif()
  add_test(NAME ${F_TEST}
    COMMAND sh -c "mkdir -p '${work}' && ${seed_copy}exec '${binary}' -runs=${F_RUNS} -max_total_time=${F_SECONDS} -seed=1 -max_len=${F_MAX_LEN} -rss_limit_mb=1024 -artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name}_' ${dict} '${work}'")
  set_tests_properties(${F_TEST} PROPERTIES TIMEOUT 120)
endfunction()
