# mj_listview: the scrolling list of rows fed by a delegate.
add_library(mj_listview STATIC ${CMAKE_CURRENT_LIST_DIR}/ListView.cpp)
target_include_directories(mj_listview PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_listview PUBLIC mj_engine)
