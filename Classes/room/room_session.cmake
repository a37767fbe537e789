# mj_room_session: the room session without a screen (users, tables, the game frame bridge).
add_library(mj_room_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RoomSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameFrame.cpp)
target_include_directories(mj_room_session PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_room_session PUBLIC mj_room_records mj_net mj_global mj_serverlist mj_text mj_engine)
