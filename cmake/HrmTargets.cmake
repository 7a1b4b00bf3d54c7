# Helpers that give every target of ours the same warnings, runtime and test registration.

add_library(hrm_warnings INTERFACE)
target_compile_options(hrm_warnings INTERFACE -Wall -Wextra -Werror)
if(WIN32)
  # Wide-character Win32 API, no min/max macros, Windows 7 as the floor.
  target_compile_definitions(hrm_warnings INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # The deliverables carry their runtime inside: the host machines have no mingw DLLs.
  target_link_options(hrm_warnings INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(HRM_SANITIZE)
  target_compile_options(hrm_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(hrm_warnings INTERFACE -fsanitize=address,undefined)
endif()

# hrm_library(NAME SOURCES... [LIBS ...]): a static library of ours with the project's include root.
function(hrm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC hrm_warnings ${ARG_LIBS})
endfunction()

# hrm_executable(NAME SOURCES... [LIBS ...]): a program of ours.
function(hrm_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE hrm_warnings ${ARG_LIBS})
endfunction()

# hrm_test(NAME SOURCES... [LIBS ...] [TIMEOUT SECONDS]): a GoogleTest binary. Natively each case
# is its own ctest entry; cross-built binaries run whole under the emulator (Wine), where a start
# per case is slow, and are stopped after TIMEOUT seconds (hrm_wine_timeout).
function(hrm_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  hrm_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    hrm_wine_timeout(${name} ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# hrm_wine_timeout(TEST [SECONDS]): the ctest limit of a test run under Wine, about three times
# its usual run time, so one stuck case cannot eat the run's budget; 30 s when not given, for a
# binary of unit tests (which take seconds, most of it Wine's start). Wine's prefix is made before.
function(hrm_wine_timeout test)
  set(seconds 30)
  if(ARGC GREATER 1 AND ARGV1)
    set(seconds ${ARGV1})
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds} FIXTURES_REQUIRED wine_prefix)
endfunction()

# hrm_script_test(NAME SCRIPT [ARGS...]): a shell test of whole programs (native builds only).
function(hrm_script_test name script)
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND bash ${script} ${ARGN})
  endif()
endfunction()

# hrm_fuzz(NAME SOURCES... [LIBS ...]): a libFuzzer target (asan preset, clang). Its seed corpus
# lives in fuzz/corpus/NAME; scripts/test.sh runs every target for a bounded time.
function(hrm_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  hrm_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY HRM_FUZZ_TARGETS ${name})
endfunction()
