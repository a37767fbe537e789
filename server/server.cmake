# The network side of the server (needs mj_cipher from Classes/net).
add_library(mj_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ServerConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/PacketStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/TcpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login/Sessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login/LoginService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool/ToolService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/room/RoomService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control/ControlChannel.cpp
)
target_include_directories(mj_server PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_server PUBLIC mj_server_store mj_cipher mj_asio nlohmann_json::nlohmann_json)

# The embeddable server; it plays the real game once the game library defines
# MakeMahjongTable (while it is being built up, the tables seat players only).
set(MJ_HAVE_GAME OFF)
if(TARGET mj_server_game)
  get_target_property(_mj_game_srcs mj_server_game SOURCES)
  get_target_property(_mj_game_dir mj_server_game SOURCE_DIR)
  foreach(_src ${_mj_game_srcs})
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${_mj_game_dir}/${_src})
    endif()
    if(EXISTS ${_src})
      file(STRINGS ${_src} _mj_hit REGEX "MakeMahjongTable\\(TableSink")
      if(_mj_hit)
        set(MJ_HAVE_GAME ON)
      endif()
    endif()
  endforeach()
endif()
add_library(mj_platform_server STATIC ${CMAKE_CURRENT_LIST_DIR}/PlatformServer.cpp)
target_link_libraries(mj_platform_server PUBLIC mj_server)
if(MJ_HAVE_GAME)
  target_link_libraries(mj_platform_server PRIVATE mj_server_game)
  target_compile_definitions(mj_platform_server PRIVATE MJ_HAVE_GAME)
endif()

add_executable(mahjong-server ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(mahjong-server PRIVATE mj_platform_server)
if(MJ_HAVE_GAME)
  target_compile_definitions(mahjong-server PRIVATE MJ_HAVE_GAME)
endif()
