server_add_test(core_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp LIBS servercore)
