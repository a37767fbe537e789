# mj_room: the room scene on the engine, with the private-table window (its list and
# popups) and the match widgets it hands its records to.
add_library(mj_room STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CGameRoomScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTablePopups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListViewGameTableLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateRoomLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MatchWidgets.cpp)
target_include_directories(mj_room PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_room PUBLIC
  mj_room_session mj_private_table_records mj_ui mj_listview mj_engine)
