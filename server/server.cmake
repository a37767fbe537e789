# The network side of the server (on mj_protocol).
add_library(mj_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ServerConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerConfigFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/PacketStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/TcpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login/Sessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login/LoginService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool/ToolService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/room/RoomService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/room/Settlement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/ControlChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work/WorkerPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work/HashHelper.cpp
)
target_include_directories(mj_server PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_server PUBLIC mj_server_store mj_protocol mj_asio nlohmann_json::nlohmann_json)

# The embeddable server; it plays the real game once the game library defines
# MakeMahjongTable. The game is linked whole and referred to weakly, so while it
# is still being built up the tables seat players but no game is played.
add_library(mj_platform_server STATIC ${CMAKE_CURRENT_LIST_DIR}/PlatformServer.cpp)
target_link_libraries(mj_platform_server PUBLIC mj_server)
if(TARGET mj_server_game)
  target_link_libraries(mj_platform_server PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,mj_server_game>")
  target_compile_definitions(mj_platform_server PRIVATE MJ_HAVE_GAME)
endif()

add_executable(mahjong-server ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(mahjong-server PRIVATE mj_platform_server)
target_compile_definitions(mahjong-server PRIVATE MJ_VERSION="${PROJECT_VERSION}")
