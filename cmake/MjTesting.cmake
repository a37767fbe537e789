include(GoogleTest)

# mj_add_test(<target> AREA <area> SOURCES ... LIBS ...)
# Every discovered test is named "<area>.<Suite>.<Name>" so one area runs alone:
#   ctest -R '^engine\.'
function(mj_add_test target)
  cmake_parse_arguments(T "" "AREA" "SOURCES;LIBS" ${ARGN})
  if(NOT T_AREA)
    message(FATAL_ERROR "mj_add_test(${target}): AREA is required")
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} mj_test_common GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target}
    TEST_PREFIX "${T_AREA}."
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;MJ_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      LABELS "${T_AREA}"
      TIMEOUT 300)
endfunction()
