server_add_test(raknet_tcpinterface_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpinterface_test.cpp LIBS raknet)
