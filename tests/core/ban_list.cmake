server_add_test(core_ban_list_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ban_list_test.cpp LIBS servercore)
