# mj_client_options: the desktop programs' flags, environment and build defaults.
add_library(mj_client_options STATIC ${CMAKE_CURRENT_LIST_DIR}/ClientOptions.cpp)
target_include_directories(mj_client_options PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_client_options PUBLIC mj_engine_services)
target_compile_definitions(mj_client_options PRIVATE
  MJ_DEFAULT_LOGIN_HOST="${MJ_LOGIN_HOST}"
  MJ_DEFAULT_RESET_PASSWORD_URL="${MJ_RESET_PASSWORD_URL}"
  MJ_DEFAULT_PAYMENT_URL="${MJ_PAYMENT_URL}"
  MJ_DEFAULT_ANALYTICS_KEY="${MJ_ANALYTICS_KEY}")

# mj_client: the application object and the desktop client's entry (RunClient).
add_library(mj_client STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Analytics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientMain.cpp)
target_include_directories(mj_client PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(mj_client PRIVATE MJ_VERSION="${PROJECT_VERSION}")
target_link_libraries(mj_client PUBLIC
  mj_client_options mj_login mj_lobby mj_lobby_wiring mj_table_view mj_private_tables mj_engine mj_platform_server)
