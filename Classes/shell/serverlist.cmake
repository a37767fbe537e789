# mj_serverlist: the server list records, the tree and its manager.
add_library(mj_serverlist STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ServerListRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerListManager.cpp)
target_include_directories(mj_serverlist PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_serverlist PRIVATE mj_engine_services)
