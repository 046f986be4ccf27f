server_add_test(net_loopback_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopback_test.cpp LIBS testclient_lib servercore)
