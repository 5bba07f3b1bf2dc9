# pixhoard_test(NAME n LABEL unit|forms|desktop|e2e[;threads] SOURCES ... LIBS ... [TIMEOUT s] [LOCK resource])
# One GoogleTest binary per call (gtest_main unless the test defines main), discovered by CTest with its label. Tests marked "threads" also
# build in the ThreadSanitizer preset, which builds nothing else (target pixhoard_thread_tests).
find_package(GTest REQUIRED)
include(GoogleTest)
add_custom_target(pixhoard_thread_tests)
set(PIXHOARD_TSAN OFF)
if("thread" IN_LIST PIXHOARD_SANITIZE)
  set(PIXHOARD_TSAN ON)
endif()

# Every test binary shares one precompiled header: a copy per binary cost seventy compiles of the same
# Qt and GoogleTest headers and ten gigabytes of build folder.
function(pixhoard_test_pch)
  if(TARGET pixhoard_test_pch)
    return()
  endif()
  add_library(pixhoard_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch_anchor.cpp)
  target_link_libraries(pixhoard_test_pch PRIVATE Qt6::Core GTest::gtest pixhoard_warnings)
  target_precompile_headers(pixhoard_test_pch PRIVATE ${PIXHOARD_PCH_CORE} <gtest/gtest.h>)
  # pkg-config hands _REENTRANT to the binaries that use PulseAudio; a header is only reused under equal macros.
  target_compile_definitions(pixhoard_test_pch PUBLIC _REENTRANT)
endfunction()

function(pixhoard_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;LOCK" "LABEL;SOURCES;LIBS" ${ARGN})
  set(_threads OFF)
  if("threads" IN_LIST ARG_LABEL)
    set(_threads ON)
    list(REMOVE_ITEM ARG_LABEL threads)
  endif()
  list(GET ARG_LABEL 0 _label)
  if(PIXHOARD_TSAN AND NOT _threads)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} pixhoard_testsupport pixhoard_setup_failure_listener
                        GTest::gtest GTest::gmock GTest::gtest_main pixhoard_warnings)
  pixhoard_test_pch()
  target_precompile_headers(${ARG_NAME} REUSE_FROM pixhoard_test_pch)
  target_compile_definitions(${ARG_NAME} PRIVATE _REENTRANT)
  if(_threads)
    add_dependencies(pixhoard_thread_tests ${ARG_NAME})
  endif()
  # One variable only: a list would not survive test discovery. The folders come compiled in.
  set(_env "PIXHOARD_TEST_LABEL=${_label}")
  if(_label STREQUAL "forms" OR _label STREQUAL "unit")
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  # LOCK: tests of binaries that share a machine-wide resource (a fixed port) never run at the same time.
  set(_lock)
  if(ARG_LOCK)
    set(_lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${_label} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${_env}" ${_lock})
endfunction()
