# mj_tiles: tile codes, action bits, melds and the tile-array operations.
add_library(mj_tiles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TileModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gamelogic.cpp)
target_include_directories(mj_tiles PUBLIC ${CMAKE_SOURCE_DIR})
