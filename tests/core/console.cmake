server_add_test(core_console_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp LIBS servercore)
