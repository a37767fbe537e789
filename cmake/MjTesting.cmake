include(GoogleTest)

# mj_add_test(<target> AREA <area> SOURCES ... LIBS ...)
# Every discovered test is named "<area>.<Suite>.<Name>" so one area runs alone:
#   ctest -R '^engine\.'
# Every test's temporary files go under one directory of the build (TMPDIR), which must
# be empty again after the run: a test removes what it creates.
set(MJ_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
set(MJ_TEST_ENVIRONMENT
  "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;MJ_SOURCE_DIR=${CMAKE_SOURCE_DIR};TMPDIR=${MJ_TEST_TMPDIR}")

function(mj_add_test target)
  cmake_parse_arguments(T "" "AREA" "SOURCES;LIBS" ${ARGN})
  if(NOT T_AREA)
    message(FATAL_ERROR "mj_add_test(${target}): AREA is required")
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} mj_test_common GTest::gmock GTest::gtest GTest::gtest_main)
  # NO_PRETTY_VALUES: a parameterised test keeps its own name, without its value printed
  # into it (a struct prints as raw bytes); every INSTANTIATE_TEST_SUITE_P names its cases.
  gtest_discover_tests(${target}
    TEST_PREFIX "${T_AREA}."
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      FIXTURES_REQUIRED mj_test_tmpdir
      LABELS "${T_AREA}"
      TIMEOUT 300)
  # The environment is a list: through PROPERTIES its entries would be taken as property
  # names and values, so it is set once the tests are discovered.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(CONFIGURE OUTPUT ${env_file} CONTENT
    "if(DEFINED ${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${MJ_TEST_ENVIRONMENT}\")\nendif()\n"
    @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# mj_add_whole_program_test(<target> AREA <area> NAME <Name>)
# Also runs every test of the program in one process ("<area>.<Name>.AllTestsInOneProcess"):
# a test that leaves process-wide state behind breaks the next one there.
function(mj_add_whole_program_test target)
  cmake_parse_arguments(T "" "AREA;NAME" "" ${ARGN})
  add_test(NAME "${T_AREA}.${T_NAME}.AllTestsInOneProcess" COMMAND ${target} --gtest_shuffle)
  set_tests_properties("${T_AREA}.${T_NAME}.AllTestsInOneProcess" PROPERTIES
    ENVIRONMENT "${MJ_TEST_ENVIRONMENT}"
    FIXTURES_REQUIRED mj_test_tmpdir
    LABELS "${T_AREA}"
    TIMEOUT 300)
endfunction()
