# mj_global: the process-wide state, the screen proportions and the stored settings.
add_library(mj_global STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalUnits.cpp)
target_include_directories(mj_global PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_global
  PUBLIC mj_engine_services mj_keystore mj_serverlist
  PRIVATE PkgConfig::SODIUM)
