# ferro_library(<name> SOURCES <files...> DEPENDS <targets...>)
# A static library whose headers live beside its sources.
function(ferro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# ferro_test(<name> <source dir> DEPENDS <targets...>)
# One GoogleTest executable from every *.cpp of a test directory; each test
# case becomes its own CTest test, its time-out stretched by the build's slowdown.
# The tests' own code is not worth optimising: built unoptimised, with
# GoogleTest's headers compiled once, it builds in half the time.
function(ferro_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  math(EXPR discovery "30 * ${FERRO_TEST_SLOWDOWN}")
  math(EXPR timeout "120 * ${FERRO_TEST_SLOWDOWN}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery}
                       PROPERTIES TIMEOUT ${timeout})
endfunction()

# ferro_silence_warning(<compiler> <warning> <target> <sources...>)
# Turns one warning of that compiler (GNU, Clang) off for these sources of the
# target alone, where the compiler is known to give it for code that is not
# ours to change (a false positive, a toolkit macro); nothing when the target
# is not built.
function(ferro_silence_warning compiler warning target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL compiler AND TARGET ${target})
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
  endif()
endfunction()
