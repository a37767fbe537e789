# mj_table_state: the game channel's records and the screen-less table state.
add_library(mj_table_state STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TableRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableState.cpp)
target_include_directories(mj_table_state PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_table_state PUBLIC mj_tiles mj_net)
