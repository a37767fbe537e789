# mj_room: the room scene on the engine.
add_library(mj_room STATIC ${CMAKE_CURRENT_LIST_DIR}/CGameRoomScene.cpp)
target_include_directories(mj_room PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_room PUBLIC mj_room_session mj_engine)
