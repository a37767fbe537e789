# mj_lobby: the lobby scene and its room list.
add_library(mj_lobby STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RoomListView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLobbyScene.cpp)
target_include_directories(mj_lobby PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_lobby PUBLIC mj_ui mj_global mj_serverlist mj_engine)
