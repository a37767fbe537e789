# mj_client_options: the desktop programs' flags, environment and build defaults.
add_library(mj_client_options STATIC ${CMAKE_CURRENT_LIST_DIR}/ClientOptions.cpp)
target_include_directories(mj_client_options PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_client_options PUBLIC mj_engine_services)
target_compile_definitions(mj_client_options PRIVATE
  MJ_DEFAULT_LOGIN_HOST="${MJ_LOGIN_HOST}"
  MJ_DEFAULT_RESET_PASSWORD_URL="${MJ_RESET_PASSWORD_URL}"
  MJ_DEFAULT_PAYMENT_URL="${MJ_PAYMENT_URL}"
  MJ_DEFAULT_ANALYTICS_KEY="${MJ_ANALYTICS_KEY}")

# mj_application: the application object (it runs the first scene it is given) and the
# analytics layer.
add_library(mj_application STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Analytics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameApplication.cpp)
target_include_directories(mj_application PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_application PUBLIC mj_global mj_engine)
