# mj_login_records: the logon protocol's requests and replies as bytes (no screen).
add_library(mj_login_records STATIC ${CMAKE_CURRENT_LIST_DIR}/LogonRecords.cpp)
target_include_directories(mj_login_records PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_login_records PUBLIC mj_global mj_net mj_engine_services)

# mj_login: the login scene and the registration popup.
add_library(mj_login STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LoginScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegisterLayer.cpp)
target_include_directories(mj_login PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_login PUBLIC mj_login_records mj_ui mj_engine mj_platform)
