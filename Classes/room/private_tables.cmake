# mj_private_table_records: private-table and match records and the private-table list.
add_library(mj_private_table_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTableRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTableList.cpp)
target_include_directories(mj_private_table_records PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_private_table_records PUBLIC mj_room_records mj_net mj_global mj_text)

# mj_private_tables: the private-table window, its list and popups, and the match widgets'
# handler, registered as the room's record handlers.
add_library(mj_private_tables STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTablePopups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListViewGameTableLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateRoomLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MatchWidgets.cpp)
target_include_directories(mj_private_tables PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_private_tables PUBLIC mj_private_table_records mj_room mj_ui mj_listview mj_engine)
