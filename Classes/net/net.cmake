# mj_cipher: packet framing and cipher; shared with the local server, depends on nothing else.
add_library(mj_cipher STATIC ${CMAKE_CURRENT_LIST_DIR}/PacketCipher.cpp)
target_include_directories(mj_cipher PUBLIC ${CMAKE_SOURCE_DIR})
