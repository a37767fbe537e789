# mj_private_table_records: private-table and match records and the private-table list.
add_library(mj_private_table_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTableRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTableList.cpp)
target_include_directories(mj_private_table_records PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_private_table_records PUBLIC mj_room_records mj_net mj_global mj_text)
