# mj_lobby: the lobby scene and its room list, the tool-server session and the lobby's
# account dialogs (bank, rank list, user information, account changes, shop).
add_library(mj_lobby STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RoomListView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLobbyScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolServerRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolServerSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LobbyDialogLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BankLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameRankLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListViewGameRankLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserInfoLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TipModifyLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModifyDialogBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameShopLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccountServices.cpp)
target_include_directories(mj_lobby PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_lobby PUBLIC
  mj_login mj_ui mj_listview mj_global mj_serverlist mj_net mj_text mj_engine mj_platform)
