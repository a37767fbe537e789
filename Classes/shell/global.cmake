# mj_global: the process-wide state, the screen proportions and the stored settings.
add_library(mj_global STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGlobalUnits.cpp)
target_include_directories(mj_global PUBLIC ${CMAKE_SOURCE_DIR})
# mj_platform is the desktop backend of the device-identity bridge; a port links its own.
target_link_libraries(mj_global
  PUBLIC mj_engine_services mj_keystore mj_serverlist mj_net mj_platform
  PRIVATE PkgConfig::SODIUM)
