# mj_text: GB2312 / UTF-8 / UTF-32 conversions.
add_library(mj_text STATIC ${CMAKE_CURRENT_LIST_DIR}/Encoding.cpp)
target_include_directories(mj_text PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_text PUBLIC Iconv::Iconv)
