# mj_table_view: the table view (CGameView), its popups and its registration with the room.
add_library(mj_table_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CGameView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGameViewTiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGameViewPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGameViewExtras.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameViewParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameResultLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CursorTextField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TablePopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameViewRegistration.cpp)
target_include_directories(mj_table_view PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_table_view PUBLIC mj_table_state mj_tiles mj_room mj_ui mj_global mj_text mj_net mj_engine)
