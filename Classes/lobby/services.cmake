# mj_lobby_services: the tool-server session and the lobby's account dialogs (bank, rank
# list, user information, account changes, shop).
add_library(mj_lobby_services STATIC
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
target_include_directories(mj_lobby_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_lobby_services PUBLIC mj_ui mj_listview mj_global mj_net mj_text mj_engine mj_platform)

# mj_lobby_wiring: fills the lobby scene's service factories with the dialogs above.
add_library(mj_lobby_wiring STATIC ${CMAKE_CURRENT_LIST_DIR}/LobbyServicesWiring.cpp)
target_include_directories(mj_lobby_wiring PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_lobby_wiring PUBLIC mj_lobby_services mj_lobby mj_login)
