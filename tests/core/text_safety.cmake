server_add_test(core_text_safety_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_safety_test.cpp LIBS servercore)
