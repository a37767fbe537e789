# mj_ui: message boxes (and the look of the engine's), the popup base, touch routing and the loading overlay.
add_library(mj_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ModalDialogLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoxLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisualLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameTouch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadingLayer.cpp)
target_include_directories(mj_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mj_ui PUBLIC mj_engine mj_global)
