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

# The embeddable server; unless told otherwise its tables play the real game.
add_library(mj_platform_server STATIC ${CMAKE_CURRENT_LIST_DIR}/PlatformServer.cpp)
target_link_libraries(mj_platform_server PUBLIC mj_server mj_server_game mj_rules)

add_executable(mahjong-server ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(mahjong-server PRIVATE mj_platform_server)
target_compile_definitions(mahjong-server PRIVATE MJ_VERSION="${PROJECT_VERSION}")
