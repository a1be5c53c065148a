# GoogleTest: Debian's package natively; built from Debian's sources for the MinGW build,
# whose binaries then run under Wine through the cross-compiling emulator.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
  set(ORV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix the cross-built tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${ORV_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# orv_add_gtest(NAME [QT_MAIN] [SERIAL] SOURCES... [LIBS ...] [LABELS ...])
# QT_MAIN: main() builds a QApplication first (widgets, web engine, event loop).
# SERIAL: the tests drive the shared X server (focus, real input) and run alone.
# One test executable; every TEST() in it becomes its own ctest entry.
function(orv_add_gtest name)
  cmake_parse_arguments(ARG "QT_MAIN;SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_qt_test_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static)
    set(labels wine ${ARG_LABELS})
  else()
    set(labels native ${ARG_LABELS})
  endif()
  set(serial "")
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}" TIMEOUT 300 ${serial})
endfunction()

# orv_test_uses_program(TEST PROGRAM DEFINE): TEST builds after PROGRAM and gets its path as
# the string DEFINE. Nothing happens when TEST is not defined.
function(orv_test_uses_program test program define)
  if(TARGET ${test})
    add_dependencies(${test} ${program})
    target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${program}>")
  endif()
endfunction()
