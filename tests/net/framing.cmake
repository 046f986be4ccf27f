server_add_test(net_framing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/framing_test.cpp LIBS servercore)
