# mj_room_records: the room's user records, user list, table states and wire records.
add_library(mj_room_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UserManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomRecords.cpp)
target_include_directories(mj_room_records PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_room_records PUBLIC mj_net mj_engine_services)
