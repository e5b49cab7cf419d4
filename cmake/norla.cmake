# Helpers shared by every module's CMakeLists.txt.

set(NORLA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Tests (and so CI) build our own targets with -Werror; `scripts/run` does not, so a newer
# compiler's new warning never stops someone from starting the program.
option(NORLA_WERROR "Treat warnings in our own code as errors" OFF)
if(NORLA_WERROR)
  list(APPEND NORLA_WARNINGS -Werror)
  # GCC 12's optimiser reports overlapping copies and unset members inside the standard
  # library's own string and shared_ptr code (false positives fixed in GCC 13); an
  # optimised build shows them as warnings instead of stopping on them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND NORLA_WARNINGS
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-error=restrict$<SEMICOLON>-Wno-error=maybe-uninitialized>)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/deferred_library.cmake)

# Adds every immediate child folder of DIR that holds a CMakeLists.txt.
function(norla_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# norla_module(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of our own code, with our warnings, and `src/` on the include path
# so that headers are included as "git/status.h".
function(norla_module name)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${NORLA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# norla_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable, registered with CTest as one test, linked to the shared
# test main unless it brings its own (NO_MAIN).
function(norla_test name)
  if(NOT NORLA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${NORLA_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  # Galleries and fixtures find the source tree (screenshots go under its build/ folder)
  # through a generated header, not a definition on every test: a definition holding the
  # checkout's path would make each checkout miss the compiler cache for every test file.
  target_include_directories(${name} PRIVATE ${NORLA_GENERATED_DIR})
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_DEPS} norla_test_main GTest::gtest GTest::gmock)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# norla_third_party(<name> [CHECKED] SOURCES ... [INCLUDES ...] [DEFINES ...])
# Third-party C: always optimised, no warnings of ours, so it neither slows tests nor
# floods the build log. CHECKED builds a copy for a fuzz target instead: as our own code
# is built (with the sanitizers and the fuzzer's coverage when the build has them) and with
# assertions on in every build type, still without our warnings.
function(norla_third_party name)
  cmake_parse_arguments(L "CHECKED" "" "SOURCES;INCLUDES;DEFINES" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} SYSTEM PUBLIC ${L_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${L_DEFINES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(L_CHECKED)
    target_compile_options(${name} PRIVATE -w -UNDEBUG)
    return()
  endif()
  target_compile_options(${name} PRIVATE -O2 -w)
  if(NORLA_SANITIZE)
    # Generated parser tables are huge; instrumenting them costs minutes of build and
    # finds nothing in our code.
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# norla_fuzz_target(<name> SOURCES ... [DEPS ...] CORPUS <folder> ...)
# A libFuzzer program, built only when configured with -DNORLA_FUZZ=ON and clang 16 or
# newer (the code under test is then compiled with coverage hooks); the README says how
# to build and run them. With the tests, every build also links the same sources to a
# replay main as `<name>_replay`, registered as a test that feeds the target each file of
# its corpus folders (relative to the calling folder), so a change that breaks a target
# or one of its seeds shows in the ordinary test run; in a sanitizer build memory an
# input leaves leaked fails it too.
option(NORLA_FUZZ "Build the libFuzzer targets (needs clang 16 or newer)" OFF)
if(NORLA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "NORLA_FUZZ needs clang 16 or newer: configure with CC=clang-16 CXX=clang++-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # libstdc++ 12 offers <expected> only to compilers that announce the C++20 concepts level
  # (__cpp_concepts 202002). Clang 16 compiles that header but still announces the older
  # level, so std::expected would be missing; clang 14 and 15 cannot compile it at all.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts;-D__cpp_concepts=202002L>")
  endif()
endif()
function(norla_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS;CORPUS" ${ARGN})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "norla_fuzz_target(${name}): no CORPUS folder")
  endif()
  if(NORLA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE ${NORLA_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_DEPS})
  endif()
  if(NORLA_BUILD_TESTS)
    add_executable(${name}_replay ${F_SOURCES})
    target_compile_options(${name}_replay PRIVATE ${NORLA_WARNINGS})
    if(NORLA_FUZZ)
      target_link_options(${name}_replay PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_link_libraries(${name}_replay PRIVATE ${F_DEPS} norla_fuzz_replay_main)
    list(TRANSFORM F_CORPUS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
    if(NORLA_SANITIZE)
      # A leak is a finding (the replay checks after every input): leak detection is on
      # however ctest is started, and only the system libraries' leaks are suppressed.
      set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0")
    endif()
  endif()
endfunction()

# The source tree's path for tests, in one generated header (see norla_test).
set(NORLA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${NORLA_GENERATED_DIR}/norla_source_dir.h
  CONTENT "#pragma once\n#define NORLA_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\"\n")
