# mj_net: the client's TCP socket, payload helpers, ring queue, MD5 and text fields.
add_library(mj_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ClientTcpSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MD5Encrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextField.cpp)
target_include_directories(mj_net PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_net PUBLIC mj_protocol mj_text)

# Coverage for libFuzzer builds of fuzz/net.
if(MJ_FUZZ_ENGINE STREQUAL "libfuzzer" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(mj_net PRIVATE -fsanitize=fuzzer-no-link)
endif()
